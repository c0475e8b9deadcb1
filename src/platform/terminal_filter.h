// What of the console's bytes may reach a terminal.
//
// Names and notes come from the archive, and a terminal obeys the control
// and escape sequences it is sent: one could retitle the window, rewrite the
// screen, hide what follows or fill the clipboard. On a terminal only text
// passes: printable characters, CR, LF, TAB, BS and BEL, and colour
// sequences (ESC '[', numbers and ';', then 'm') with the colours and the
// usual attributes in them (bold, faint, italic, underline, inverse,
// crossed out; hidden and blinking are taken out), so that a coloured note
// stays coloured. Every other control character is dropped, and every other
// escape sequence whole, up to and with its last byte (a string such as a
// window title up to its BEL or ESC '\').
//
// The text comes in pieces (ConsoleText): a note, a name, the program's own
// words. Nothing of one piece reaches into the next: a sequence left open at
// its end is dropped there, and a colour or attribute it set is reset. A
// name is text only: there every control byte shows as \xNN, so that it
// cannot move the cursor over its own line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace sfx {

class TerminalFilter {
 public:
  // The longest colour sequence let through; a longer one is dropped. Also
  // the room `out` must have for take() and start().
  static constexpr std::size_t kLongestSequence = 32;

  // With `highBytesShown`, bytes 80h to FFh are characters the terminal
  // shows (they go to it in its own encoding); without, 80h to 9Fh are
  // control characters to it and are dropped (shown as \xNN in a name).
  explicit TerminalFilter(bool highBytesShown) : highBytesShown_(highBytesShown) {}

  // Takes the next byte of the current piece. Writes the bytes that go to
  // the terminal now into `out` and returns their count: none while a
  // sequence is being read, the colour sequence that passes at its end.
  std::size_t take(std::uint8_t byte, std::uint8_t* out);

  // Ends the current piece and starts one of `kind`. A sequence left
  // unfinished is dropped; when the piece left a colour or an attribute
  // set, the reset (ESC "[0m") goes into `out`. Returns the count written.
  std::size_t start(ConsoleText kind, std::uint8_t* out);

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
  std::size_t nameByte(std::uint8_t byte, std::uint8_t* out) const;
  std::size_t colour(std::uint8_t* out);

  bool highBytesShown_;
  ConsoleText kind_ = ConsoleText::Program;
  Mode mode_ = Mode::Text;
  bool colour_ = false;         // the control sequence being read may still be a colour sequence
  bool attributesSet_ = false;  // a colour sequence that passed left a colour or attribute set
  std::uint8_t held_[kLongestSequence] = {};
  std::size_t heldLength_ = 0;
};

}  // namespace sfx
