// What of the console's bytes may reach a terminal.
//
// Names and notes come from the archive, and a terminal obeys the control
// and escape sequences it is sent: one could retitle the window, rewrite the
// screen or fill the clipboard. On a terminal only text passes: printable
// characters, CR, LF, TAB, BS and BEL, and colour sequences (ESC '[', digits
// and ';', then 'm'), so that a coloured note stays coloured. Every other
// control character is dropped, and every other escape sequence whole, up to
// and with its last byte (a string such as a window title up to its BEL or
// ESC '\').
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx {

class TerminalFilter {
 public:
  // The longest colour sequence let through; a longer one is dropped.
  static constexpr std::size_t kLongestSequence = 32;

  // With `highBytesShown`, bytes 80h to FFh are characters the terminal
  // shows (they go to it in its own encoding); without, 80h to 9Fh are
  // control characters to it and are dropped.
  explicit TerminalFilter(bool highBytesShown) : highBytesShown_(highBytesShown) {}

  // Takes the next byte. Writes the bytes that go to the terminal now into
  // `out` (room for kLongestSequence bytes) and returns their count: none
  // while a sequence is being read, the whole of a colour sequence at its
  // end.
  std::size_t take(std::uint8_t byte, std::uint8_t* out);

 private:
  enum class Mode : std::uint8_t {
    Text,          // plain text
    Escape,        // ESC read
    Intermediate,  // ESC and intermediate bytes read, waiting for the final byte
    Control,       // ESC '[' read: parameters until the final byte
    String,        // a string sequence: everything until BEL or ESC '\'
    StringEscape,  // ESC inside a string sequence
  };

  std::size_t text(std::uint8_t byte, std::uint8_t* out);

  bool highBytesShown_;
  Mode mode_ = Mode::Text;
  bool colour_ = false;  // the control sequence being read may still be a colour sequence
  std::uint8_t held_[kLongestSequence] = {};
  std::size_t heldLength_ = 0;
};

}  // namespace sfx
