/*
 * Makes names printable by walking them one UTF-8 character at a time, copying what may be shown
 * and escaping the other bytes one by one through appendEscaped.
 */
#include "tool/text/shown_text.h"

#include <cstdint>

#include "tool/text/cp437_text.h"

namespace sfx::tool {

namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string shownName(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
        appendEscaped(out, byte);
      } else {
        out += bytes[at];
      }
      ++at;
      continue;
    }
    const Utf8Char c = utf8CharAt(bytes, at);
    // A C1 control is valid UTF-8 but still escaped, both bytes of it: U+009B becomes \xC2\x9B.
    const bool shown = c.valid && (c.codePoint < 0x80 || c.codePoint > 0x9F);
    for (std::size_t i = 0; i < c.length; ++i) {
      if (shown) {
        out += bytes[at + i];
      } else {
        appendEscaped(out, static_cast<std::uint8_t>(bytes[at + i]));
      }
    }
    // An invalid byte has length 1, so the loop always advances.
    at += c.length;
  }
  return out;
}

}  // namespace sfx::tool
