#include "platform/terminal_filter.h"

#include <cstring>

namespace sfx {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kBell = 0x07;

constexpr std::uint8_t kReset[] = {kEscape, '[', '0', 'm'};

bool isControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// One parameter of a colour sequence: where its digits stand among the
// held bytes, how many there are, and its value (large values held at a
// bound no attribute reaches).
struct Parameter {
  std::size_t at;
  std::size_t length;
  unsigned value;
};

// The attributes a note may set: the colours, the usual attributes and
// their ends. Hidden (8) is not among them, as hidden text could hide a
// question, nor blinking (5, 6); fonts, frames and the rest are no note's
// business either.
bool isPassedAttribute(unsigned value) {
  switch (value) {
    case 0:   // reset
    case 1:   // bold
    case 2:   // faint
    case 3:   // italic
    case 4:   // underline
    case 7:   // inverse
    case 9:   // crossed out
    case 21:  // double underline
    case 22:  // neither bold nor faint
    case 23:  // not italic
    case 24:  // not underlined
    case 25:  // not blinking
    case 27:  // not inverse
    case 28:  // not hidden
    case 29:  // not crossed out
    case 39:  // default foreground
    case 49:  // default background
      return true;
    default:
      break;
  }
  return (value >= 30 && value <= 37) || (value >= 40 && value <= 47) || (value >= 90 && value <= 97) ||
         (value >= 100 && value <= 107);
}

// How many parameters an extended colour (38 foreground, 48 background) at
// `first` takes: 3 for a palette colour (5;N), 5 for a direct one
// (2;R;G;B); 0 when it is not one of those whole.
std::size_t extendedColourLength(const Parameter* parameters, std::size_t count, std::size_t first) {
  if (first + 1 >= count) return 0;
  const std::size_t length = parameters[first + 1].value == 5 ? 3 : parameters[first + 1].value == 2 ? 5 : 0;
  if (length == 0 || first + length > count) return 0;
  for (std::size_t i = first + 2; i < first + length; ++i) {
    if (parameters[i].value > 255) return 0;
  }
  return length;
}

}  // namespace

std::size_t TerminalFilter::start(ConsoleText kind, std::uint8_t* out) {
  std::size_t count = 0;
  if (attributesSet_) {
    std::memcpy(out, kReset, sizeof kReset);
    count = sizeof kReset;
  }
  kind_ = kind;
  mode_ = Mode::Text;
  colour_ = false;
  attributesSet_ = false;
  heldLength_ = 0;
  return count;
}

std::size_t TerminalFilter::nameByte(std::uint8_t byte, std::uint8_t* out) const {
  if (isControl(byte) || (!highBytesShown_ && byte >= 0x80 && byte <= 0x9F)) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = '\\';
    out[1] = 'x';
    out[2] = static_cast<std::uint8_t>(kDigits[byte >> 4]);
    out[3] = static_cast<std::uint8_t>(kDigits[byte & 0x0F]);
    return 4;
  }
  out[0] = byte;
  return 1;
}

// The colour sequence held, with the parameters a note may not set taken
// out. Returns its length in `out`; 0, the sequence dropped, when nothing
// is left of it or an extended colour in it is not whole.
std::size_t TerminalFilter::colour(std::uint8_t* out) {
  // One parameter per ';', and one more: at most one per held byte.
  Parameter parameters[kLongestSequence];
  std::size_t count = 0;
  for (std::size_t at = 2;; ++at) {
    Parameter& p = parameters[count++];
    p = {at, 0, 0};
    for (; at < heldLength_ && held_[at] != ';'; ++at, ++p.length) {
      p.value = p.value * 10 + static_cast<unsigned>(held_[at] - '0');
      if (p.value > 9999) p.value = 9999;
    }
    if (at == heldLength_) break;
  }
  std::size_t length = 2;
  out[0] = kEscape;
  out[1] = '[';
  bool set = attributesSet_;
  bool kept = false;
  for (std::size_t i = 0; i < count;) {
    const unsigned value = parameters[i].value;
    std::size_t taken = 1;
    if (value == 38 || value == 48) {
      taken = extendedColourLength(parameters, count, i);
      if (taken == 0) return 0;
    } else if (!isPassedAttribute(value)) {
      ++i;
      continue;
    }
    if (kept) out[length++] = ';';
    const Parameter& last = parameters[i + taken - 1];
    const std::size_t bytes = last.at + last.length - parameters[i].at;
    std::memcpy(out + length, held_ + parameters[i].at, bytes);
    length += bytes;
    kept = true;
    set = value != 0;
    i += taken;
  }
  if (!kept) return 0;
  out[length++] = 'm';
  attributesSet_ = set;
  return length;
}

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
  if (kind_ == ConsoleText::Name) return nameByte(byte, out);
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
        return colour(out);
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
