// What the inspecting commands tell of a file's signatures: whether it
// carries one of ours and by which key (not checked: sfxtool verify checks
// it), and whether a Windows program carries an Authenticode signature.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

struct TrustFacts {
  bool signedFile = false;
  std::string keyId;           // with signedFile
  bool authenticode = false;
};

// Reads the facts of `file` through `sys`, its archive found at `where`.
// A file whose archive cannot be walked to its end carries none.
TrustFacts trustFacts(Platform& sys, const std::string& file, const LocatedArchive& where);

// "FILE is signed by key ID ... (not verified; sfxtool verify checks it)"
// and "FILE carries an Authenticode signature (...)", a line each, or ""
// when there is neither.
std::string trustLines(const TrustFacts& facts, const std::string& file);

// The JSON value: {"keyId": "..." or null, "authenticode": true or false}.
std::string trustJson(const TrustFacts& facts);

}  // namespace sfx::tool
