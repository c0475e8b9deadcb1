/*
 * Turns stored fields and raw bytes into text for a terminal or for JSON. The terminal side goes
 * byte by byte through appendShown, which picks the form of each byte; DisplayTextStream adds the
 * handling of line ends and carries one held CR from piece to piece. The JSON side has its own
 * escapes and keeps no state between calls. Both sides share the helpers for code page 437 letters
 * and hex escapes.
 */
#include "tool/inspect/text.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace sfx::tool {

namespace {

void appendCp437(std::string& out, std::uint8_t byte) {
  std::uint8_t utf8[3];
  const std::size_t n = encodeCp437AsUtf8(byte, utf8);
  out.append(reinterpret_cast<const char*>(utf8), n);
}

void appendHex(std::string& out, const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

std::string twoDigits(unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, "%02u", value);
  return text;
}

}  // namespace

// The year since 1980 is in the top 7 bits, the month in the next 4, the day in the low 5: 0x5A21
// gives 45, 1 and 1, so "2025-01-01".
std::string dosDateText(std::uint16_t date) {
  return std::to_string(1980 + (date >> 9)) + "-" + twoDigits((date >> 5) & 0x0F) + "-" + twoDigits(date & 0x1F);
}

// Seconds are stored halved: 0x6C5D holds 13, 34 and 29, which gives "13:34:58".
std::string dosTimeText(std::uint16_t time) {
  return twoDigits(time >> 11) + ":" + twoDigits((time >> 5) & 0x3F) + ":" + twoDigits((time & 0x1F) * 2);
}

std::string crcText(std::uint16_t crc) {
  std::string out;
  appendHex(out, "%04X", crc);
  return out;
}

// Adding half the divisor before dividing rounds to the nearest: 3 of 8 bytes is (600 + 8) / 16 =
// 38, for 37.5 percent.
std::string ratioText(std::uint64_t packed, std::uint64_t unpacked) {
  if (unpacked == 0) return "-";
  // Sizes stay below 2^32 per member and a few times that in sum, so the
  // product cannot overflow.
  const std::uint64_t percent = (packed * 200 + unpacked) / (unpacked * 2);
  return std::to_string(percent) + "%";
}

std::string memberName(const MemberHeader& header) {
  // The length is bounded because a name that fills the field has no NUL to stop at.
  return std::string(header.name, strnlen(header.name, kNameBytes));
}

namespace {

void appendShown(std::string& out, std::uint8_t byte, bool multiline) {
  // This test has to come before the one for control bytes, which would show the line end as \x0A,
  // as happens in one-line text.
  if (multiline && byte == '\n') {
    out += '\n';
  } else if (byte == '\t') {
    out += '\t';
  } else if (byte < 0x20 || byte == 0x7F) {
    appendHex(out, "\\x%02X", byte);
  } else if (byte >= 0x80) {
    appendCp437(out, byte);
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

std::string displayText(std::string_view bytes, bool multiline) {
  if (multiline) {
    DisplayTextStream stream;
    return stream.piece(bytes) + stream.end();
  }
  // Text of bytes that show as themselves is shown as it is, in one copy.
  bool plain = true;
  // Bytes from 80h up fail this test whether char is signed or not, so they go the long way and
  // are converted.
  for (const char c : bytes) plain &= (c >= 0x20 && c < 0x7F) || c == '\t';
  if (plain) return std::string(bytes);
  return displayTextPlain(bytes);
}

std::string displayTextPlain(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) appendShown(out, static_cast<std::uint8_t>(c), false);
  return out;
}

std::string DisplayTextStream::piece(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // CR LF ends a line as LF does; a CR alone is shown.
    if (heldCr_ && byte != '\n') appendShown(out, '\r', true);
    // A CR is held until the next byte tells what it is: "a\r" followed by "\nb" shows "a", then a
    // line end and "b". In "\r\r\n" the first CR is shown as \x0D and the second joins the LF.
    heldCr_ = byte == '\r';
    if (heldCr_) continue;
    appendShown(out, byte, true);
    if (byte == '\n') out += indent_;
  }
  return out;
}

std::string DisplayTextStream::end() {
  std::string out;
  if (heldCr_) appendShown(out, '\r', true);
  heldCr_ = false;
  return out;
}

std::string jsonString(std::string_view bytes, bool cp437) { return "\"" + jsonEscaped(bytes, cp437) + "\""; }

std::string jsonEscaped(std::string_view bytes, bool cp437) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          appendHex(out, "\\u%04X", byte);
        } else if (byte >= 0x80 && cp437) {
          appendCp437(out, byte);
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace sfx::tool
