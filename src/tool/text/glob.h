// Shell-style patterns: "*" any run of characters, "?" one character,
// "[abc]", "[a-z]" and "[!abc]" one character of a set or not of it. None
// of them matches a '/', which only a '/' in the pattern matches: a pattern
// keeps to one folder. "**" matches any run of characters, '/' among them,
// and "**/" any run of whole folders or none ("SUB/**" is everything below
// SUB, "SUB/**/X" is X in SUB or in any folder below it).
#pragma once

#include <string_view>

namespace sfx::tool {

enum class GlobText {
  Utf8,         // names as the system has them: a character is a UTF-8 sequence, case counts
  Utf8AnyCase,  // the same, case not counting for the letters an 8.3 name can hold (A-Z and
                // those of code page 437), as names are matched once stored
  Cp437AnyCase, // names as an archive stores them: a character is a byte, case does not count
};

// True when `pattern` matches the whole of `text`; both are in the encoding
// that `kind` says.
bool globMatch(std::string_view pattern, std::string_view text, GlobText kind);

}  // namespace sfx::tool
