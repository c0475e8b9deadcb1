/*
 * Converts text between UTF-8 and code page 437 one character at a time. Going to code page 437,
 * utf8CharAt decodes and checks a sequence, cp437ByteOf looks up its byte, and the first character
 * without one ends the conversion. Going back, each high byte indexes kCp437High and appendUtf8
 * encodes the result. The functions share only constant tables and keep no state between calls.
 */
#include "tool/text/cp437_text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace sfx::tool {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The small letters of code page 437 that have their capital in it.
constexpr std::uint8_t kCasePairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                          {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

// Bytes of the UTF-8 form of `c`, appended to `out`.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00FC gives C3h BCh: the top bits 3 go into the lead byte, the low six bits 3Ch into the
    // second.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Utf8Char utf8CharAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  char32_t c;
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    // A stray continuation byte or a lead of F8h and up. Length 1 lets a caller step on and try
    // again at the very next byte.
    return {kReplacement, 1, false};
  }
  if (at + length > text.size()) return {kReplacement, 1, false};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {kReplacement, 1, false};
    c = (c << 6) | (next & 0x3F);
  }
  // The lower bound refuses overlong forms: C0h 80h decodes to 0, which is below the 80h a
  // two-byte sequence must reach.
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kReplacement, 1, false};
  return {c, length, true};
}

int cp437ByteOf(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int i = 0; i < 128; ++i) {
    if (kCp437High[i] == codePoint) return 0x80 + i;
  }
  return -1;
}

std::optional<std::string> cp437FromUtf8(std::string_view text, Cp437Failure* failure) {
  std::string out;
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = utf8CharAt(text, at);
    // Bad UTF-8 and a character without a byte both become -1 here; c.valid in the failure tells
    // them apart.
    const int byte = c.valid ? cp437ByteOf(c.codePoint) : -1;
    if (byte < 0) {
      if (failure != nullptr) *failure = {at, line, column, c.valid, c.codePoint};
      return std::nullopt;
    }
    out += static_cast<char>(byte);
    at += c.length;
    // The newline still counts in the line it ends, so line and column move on only after it is
    // stored.
    if (c.codePoint == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

std::string utf8FromCp437(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    appendUtf8(out, byte < 0x80 ? byte : kCp437High[byte - 0x80]);
  }
  return out;
}

char cp437Upper(char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  for (const auto& pair : kCasePairs) {
    // The cast matters where char is signed: 81h would otherwise be negative and equal no table
    // entry.
    if (static_cast<std::uint8_t>(byte) == pair[0]) return static_cast<char>(pair[1]);
  }
  return byte;
}

std::string describeCodePoint(char32_t codePoint) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(codePoint));
  std::string out = hex;
  // C0 controls, DEL and C1 controls are given by number alone, so none gets into the message raw.
  if (codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint < 0xA0)) {
    out += " (";
    appendUtf8(out, codePoint);
    out += ")";
  }
  return out;
}

}  // namespace sfx::tool
