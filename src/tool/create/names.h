// 8.3 member names.
#pragma once

#include <string>
#include <string_view>

namespace sfx::tool {

// True when `name` is a DOS 8.3 file name: 1 to 8 characters, then optionally
// a dot and 1 to 3 characters, every character a letter, a digit or one of
// ! # $ % & ' ( ) - @ ^ _ ` { } ~ (bytes 80h and above are not taken).
// Case does not matter.
bool isDosName(std::string_view name);

// `fileName` upper-cased, as it is stored in a MemberHeader. Throws
// UsageError naming `shownPath` when `fileName` is not an 8.3 name; a name is
// never cut to fit.
std::string memberNameFor(const std::string& fileName, const std::string& shownPath);

// `s` with a-z turned into A-Z; every other byte unchanged.
std::string upperCased(std::string s);

}  // namespace sfx::tool
