#include "platform/terminal_filter.h"

#include <cstring>

namespace sfx {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kBell = 0x07;

bool isControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::size_t TerminalFilter::text(std::uint8_t byte, std::uint8_t* out) {
  mode_ = Mode::Text;
  switch (byte) {
    case '\r':
    case '\n':
    case '\t':
    case '\b':
    case kBell:
      out[0] = byte;
      return 1;
    case kEscape:
      mode_ = Mode::Escape;
      return 0;
    default:
      break;
  }
  if (isControl(byte)) return 0;
  if (!highBytesShown_ && byte >= 0x80 && byte <= 0x9F) return 0;
  out[0] = byte;
  return 1;
}

std::size_t TerminalFilter::take(std::uint8_t byte, std::uint8_t* out) {
  switch (mode_) {
    case Mode::Text:
      return text(byte, out);
    case Mode::Escape:
      if (byte == '[') {
        mode_ = Mode::Control;
        colour_ = true;
        held_[0] = kEscape;
        held_[1] = '[';
        heldLength_ = 2;
        return 0;
      }
      // Strings: operating system commands (the window title, the
      // clipboard), device control, privacy and application strings.
      if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        mode_ = Mode::String;
        return 0;
      }
      if (byte >= 0x20 && byte <= 0x2F) {
        mode_ = Mode::Intermediate;
        return 0;
      }
      if (byte >= 0x30 && byte <= 0x7E) {
        mode_ = Mode::Text;
        return 0;
      }
      // A control character or a byte no sequence holds ends the sequence
      // unfinished; the byte counts as text.
      return text(byte, out);
    case Mode::Intermediate:
      if (byte >= 0x20 && byte <= 0x2F) return 0;
      if (byte >= 0x30 && byte <= 0x7E) {
        mode_ = Mode::Text;
        return 0;
      }
      return text(byte, out);
    case Mode::Control:
      if (byte >= 0x30 && byte <= 0x3F) {
        const bool colourPart = (byte >= '0' && byte <= '9') || byte == ';';
        if (!colourPart || heldLength_ + 1 >= kLongestSequence) colour_ = false;
        if (colour_) held_[heldLength_++] = byte;
        return 0;
      }
      if (byte >= 0x20 && byte <= 0x2F) {
        colour_ = false;
        return 0;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        mode_ = Mode::Text;
        if (!colour_ || byte != 'm') return 0;
        std::memcpy(out, held_, heldLength_);
        out[heldLength_] = 'm';
        return heldLength_ + 1;
      }
      return text(byte, out);
    case Mode::String:
      if (byte == kBell) {
        mode_ = Mode::Text;
      } else if (byte == kEscape) {
        mode_ = Mode::StringEscape;
      } else if (byte == 0x18 || byte == 0x1A) {
        mode_ = Mode::Text;  // CAN and SUB cancel the string
      }
      return 0;
    case Mode::StringEscape:
      if (byte == '\\') {
        mode_ = Mode::Text;
        return 0;
      }
      // The ESC ended the string and begins a sequence of its own.
      mode_ = Mode::Escape;
      return take(byte, out);
  }
  return 0;
}

}  // namespace sfx
