// Text between the user's encoding (UTF-8) and the archive's (code page 437):
// names and notes go into an archive in code page 437, and what the user
// types to name a member is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sfx::tool {

// One character of UTF-8 text.
struct Utf8Char {
  char32_t codePoint;  // U+FFFD when not valid
  std::size_t length;  // bytes it takes, at least 1
  bool valid;          // a shortest-form sequence of a code point outside the surrogates
};

// The character that starts at `text[at]` (at < text.size()).
Utf8Char utf8CharAt(std::string_view text, std::size_t at);

// The code page 437 byte of `codePoint`: itself for U+0000 to U+007F, the
// byte 80h-FFh whose character it is, or -1 when code page 437 has none.
int cp437ByteOf(char32_t codePoint);

// Where UTF-8 text cannot be stored in code page 437.
struct Cp437Failure {
  std::size_t offset;  // byte offset of the character in the text
  std::size_t line;    // 1-based
  std::size_t column;  // 1-based, in characters
  bool validUtf8;      // false: the text is not UTF-8 there
  char32_t codePoint;  // with validUtf8: the character code page 437 lacks
};

// UTF-8 `text` in code page 437. On failure returns nothing and fills
// `failure`, if given, with the first character that does not go.
std::optional<std::string> cp437FromUtf8(std::string_view text, Cp437Failure* failure = nullptr);

// Code page 437 `text` as UTF-8, byte for byte (every byte is a character).
std::string utf8FromCp437(std::string_view text);

// `byte` in upper case as a DOS system upper-cases names: a-z, and the code
// page 437 letters whose capital code page 437 holds (e.g. 81h u-umlaut to
// 9Ah). Every other byte as it is.
char cp437Upper(char byte);

// "U+2713 (✓)": a character for a message.
std::string describeCodePoint(char32_t codePoint);

}  // namespace sfx::tool
