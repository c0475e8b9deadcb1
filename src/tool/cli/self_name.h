// The name a new self-extracting file records as its own, for create and
// join alike.
#pragma once

#include <string>

namespace sfx::tool {

// OUT that names standard output, and the name the file written there
// knows itself by unless --name gives one.
inline constexpr const char* kStandardOutput = "-";
inline constexpr const char* kStandardOutputSelfName = "SFX.EXE";

// The `selfName` to write: `given` when --name was given (`wasGiven`), or
// else OUT's file name as a member's would be stored: upper-cased when it
// is an 8.3 name, else a short name made for it the conventional way, which
// is told on standard error. Throws UsageError when `given` does not fit
// the 12 characters of the field.
std::string selfNameFor(const std::string& given, bool wasGiven, const std::string& out);

}  // namespace sfx::tool
