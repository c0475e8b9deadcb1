// What the inspecting commands tell of a file's signatures: whether it
// carries one of ours and by which key (not checked: sfxtool verify checks
// it), and whether a Windows program carries an Authenticode signature.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

// The seal: the digest of the archive's bytes (its member headers, names,
// data, notes and records), kept in a record of ours at the trailer's end.
enum class Seal {
  Unchecked,  // not asked for
  None,       // the file carries none (or its trailer cannot be walked to find one)
  Intact,     // the bytes have the digest it holds
  Changed,    // they do not: something it covers changed after it was made
};

struct TrustFacts {
  bool signedFile = false;
  std::string keyId;           // with signedFile
  bool authenticode = false;
  Seal seal = Seal::Unchecked;
};

// Reads the facts of `file` through `sys`, its archive found at `where`;
// with `checkSeal`, the archive's bytes are read whole and checked against
// its seal. A file whose archive cannot be walked to its end carries none.
TrustFacts trustFacts(Platform& sys, const std::string& file, const LocatedArchive& where, bool checkSeal = false);

// "FILE is signed by key ID ... (not verified; sfxtool verify checks it)"
// and "FILE carries an Authenticode signature (...)", a line each, or ""
// when there is neither.
std::string trustLines(const TrustFacts& facts, const std::string& file);

// The JSON value: {"keyId": "..." or null, "authenticode": true or false}.
std::string trustJson(const TrustFacts& facts);

// What the seal says, for people: for an intact one "FILE: archive digest
// OK (...)" and for a changed one "archive digest mismatch: ..." (a
// problem, to be told as one), naming what it covers; "" for none (with
// `verbose`, "FILE carries no archive digest") and when not checked.
std::string sealLine(const TrustFacts& facts, const std::string& file, bool verbose = false);

// The JSON value for "archiveDigest": "ok", "mismatch" or null; "" when
// the seal was not checked.
std::string sealJson(const TrustFacts& facts);

}  // namespace sfx::tool
