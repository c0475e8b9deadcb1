// Turning the fields and texts of an archive into text for people and for
// JSON. Names, paths and notes are code page 437 bytes from outside input:
// nothing here passes a control byte through to a terminal unmarked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "archive/layout.h"

namespace sfx::tool {

// A DOS date and time as "YYYY-MM-DD" and "HH:MM:SS", field by field as
// stored, even where a field is out of its range (month 0 gives "-00-").
std::string dosDateText(std::uint16_t date);
std::string dosTimeText(std::uint16_t time);

// Four upper-case hex digits.
std::string crcText(std::uint16_t crc);

// The packed size as a whole percentage of the unpacked size, rounded to
// the nearest ("38%"); "-" when the unpacked size is 0.
std::string ratioText(std::uint64_t packed, std::uint64_t unpacked);

// The member's name: the bytes of the 13-byte field up to its first NUL.
std::string memberName(const MemberHeader& header);

// `bytes` for a terminal: code page 437 letters as UTF-8, tabs kept, every
// other control byte and DEL shown as \xNN, a backslash as it is. With
// `multiline`, CR LF and LF end a line ("\n").
std::string displayText(std::string_view bytes, bool multiline = false);
// The same, one line, a byte at a time: the plain form of displayText,
// which takes text that shows as it is (printable ASCII and tabs, as most
// names are) whole.
std::string displayTextPlain(std::string_view bytes);

// displayText of a multiline text that comes in pieces, with `indent`
// behind each line end: a CR at the end of a piece waits for the next.
class DisplayTextStream {
 public:
  explicit DisplayTextStream(std::string indent = "") : indent_(std::move(indent)) {}
  // The text shown for the next piece.
  std::string piece(std::string_view bytes);
  // What is left to show at the end of the text.
  std::string end();

 private:
  std::string indent_;
  bool heldCr_ = false;
};

// `bytes` as a JSON string with its quotes: quotes, backslashes and control
// bytes escaped; bytes 80h and above as the code page 437 letters they stand
// for, in UTF-8, or, without `cp437` (a path of this system), as they are.
std::string jsonString(std::string_view bytes, bool cp437 = true);
// The same without the quotes, for a string written in pieces.
std::string jsonEscaped(std::string_view bytes, bool cp437 = true);

}  // namespace sfx::tool
