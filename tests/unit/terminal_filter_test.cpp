// What of the console's bytes passes to a terminal: text and colour
// sequences, fed one byte at a time.
#include "platform/terminal_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sfx::test {
namespace {

std::string filtered(const std::string& bytes, bool highBytesShown = true) {
  TerminalFilter filter(highBytesShown);
  std::string shown;
  for (char c : bytes) {
    std::uint8_t out[TerminalFilter::kLongestSequence];
    const std::size_t n = filter.take(static_cast<std::uint8_t>(c), out);
    shown.append(reinterpret_cast<const char*>(out), n);
  }
  return shown;
}

TEST(TerminalFilter, LetsTextAndColourThroughAndDropsTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string esc = "\x1b";
  const Case cases[] = {
      {"plain text 123 ~", "plain text 123 ~"},
      {"a\r\nb\tc\bd\a", "a\r\nb\tc\bd\a"},
      {"\x01\x02\x0b\x0c\x0e\x1f\x7f" "x", "x"},
      // Colour sequences pass whole.
      {esc + "[31mred" + esc + "[0m", esc + "[31mred" + esc + "[0m"},
      {esc + "[1;33;44mX" + esc + "[m", esc + "[1;33;44mX" + esc + "[m"},
      // Other control sequences go whole: cursor, erase, private modes.
      {"a" + esc + "[2Jb", "ab"},
      {"a" + esc + "[10;20Hb", "ab"},
      {"a" + esc + "[?1049hb", "ab"},
      {"a" + esc + "[6nb", "ab"},
      {"a" + esc + "[31 mb", "ab"},
      // Strings up to BEL or ESC '\': a title, the clipboard, device control.
      {"a" + esc + "]0;evil title\x07" "b", "ab"},
      {"a" + esc + "]52;c;SGVsbG8=" + esc + "\\b", "ab"},
      {"a" + esc + "Pq#0;2;0;0;0" + esc + "\\b", "ab"},
      {"a" + esc + "_app" + esc + "\\b", "ab"},
      // Two-byte and intermediate sequences.
      {"a" + esc + "cb", "ab"},
      {"a" + esc + "(0b", "ab"},
      {"a" + esc + "#8b", "ab"},
      // A sequence cut short by a control character: the character stands.
      {"a" + esc + "[31\r\nb", "a\r\nb"},
      {"a" + esc + esc + "[32mb", "a" + esc + "[32mb"},
      // A colour sequence too long to hold is dropped.
      {esc + "[" + std::string(40, '1') + "mx", "x"},
      // The progress bar's characters.
      {" \xB0\xB0\b\b\xDB", " \xB0\xB0\b\b\xDB"},
  };
  for (const Case& c : cases) EXPECT_EQ(filtered(c.in), c.out) << testing::PrintToString(c.in);
}

// Pieces of text of their kinds, through one filter, each piece started as
// the console starts it.
struct Piece {
  ConsoleText kind;
  std::string bytes;
};

std::string filteredPieces(const std::vector<Piece>& pieces, bool highBytesShown = true) {
  TerminalFilter filter(highBytesShown);
  std::string shown;
  std::uint8_t out[TerminalFilter::kLongestSequence];
  for (const Piece& piece : pieces) {
    shown.append(reinterpret_cast<const char*>(out), filter.start(piece.kind, out));
    for (char c : piece.bytes) {
      shown.append(reinterpret_cast<const char*>(out), filter.take(static_cast<std::uint8_t>(c), out));
    }
  }
  return shown;
}

const std::string esc = "\x1b";
const std::string reset = esc + "[0m";

TEST(TerminalFilter, ANoteLeavesNothingOpenForTheTextAfterIt) {
  // A note that ends inside a sequence; then the program asks its question.
  const std::string question = "A.TXT exists.  Overwrite it? [Y/N]:";
  const std::string opened[] = {
      esc + "]",                         // a string never closed: the window title
      esc + "]0;A.TXT exists.  Overwrite it? [Y/N]:",
      esc + "P",                         // device control
      esc + "P$q" + esc,                 // ... and an ESC inside it
      esc + "_app",                      // application string
      esc + "[3",                        // a control sequence without its final byte
      esc + "[31;",                      // a colour sequence without its 'm'
      esc + "(",                         // an intermediate byte
      esc,                               // an ESC alone
  };
  for (const std::string& open : opened) {
    EXPECT_EQ(filteredPieces({{ConsoleText::Note, "Note." + open}, {ConsoleText::Program, question}}),
              "Note." + question)
        << testing::PrintToString(open);
  }
  // The same left open by a name, or by a key's echo.
  EXPECT_EQ(filteredPieces({{ConsoleText::Program, esc}, {ConsoleText::Program, "\r\nok"}}), "\r\nok");
  EXPECT_EQ(filteredPieces({{ConsoleText::Note, esc + "]"}, {ConsoleText::Name, "A.TXT"}, {ConsoleText::Program, "?"}}),
            "A.TXT?");
}

TEST(TerminalFilter, WhateverANoteHoldsTheQuestionAfterItShowsWhole) {
  // Seeded notes of the bytes that make sequences, and plain ones; no 3 or
  // 4, so that no parameter is an extended colour's number.
  const std::string alphabet = esc + esc + esc + "[]P_X^\\;0125689m5689;;\x07\x18\x9b(#Hj ";
  std::uint32_t seed = 19;
  const std::string question = "\r\nA.TXT exists.  Overwrite it? [Y/N]:";
  for (int round = 0; round < 2000; ++round) {
    std::string note;
    const std::size_t length = 1 + round % 40;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      note += alphabet[(seed >> 16) % alphabet.size()];
    }
    const std::string shown = filteredPieces({{ConsoleText::Note, note}, {ConsoleText::Program, question}});
    ASSERT_GE(shown.size(), question.size()) << "seed round " << round << ": " << testing::PrintToString(note);
    EXPECT_EQ(shown.substr(shown.size() - question.size()), question) << testing::PrintToString(note);
    const std::string before = shown.substr(0, shown.size() - question.size());
    // Only colour sequences, and the reset at the end when one was left set.
    for (std::size_t at = before.find(esc); at != std::string::npos; at = before.find(esc, at + 1)) {
      const std::size_t end = before.find('m', at);
      ASSERT_NE(end, std::string::npos) << testing::PrintToString(note);
      const std::string sequence = before.substr(at, end + 1 - at);
      ASSERT_EQ(sequence.find_first_not_of(esc + "[0123456789;m"), std::string::npos) << testing::PrintToString(note);
      // No parameter is hidden or blinking.
      for (std::size_t p = 2; p < sequence.size(); p = sequence.find_first_of(";m", p) + 1) {
        const int value = std::atoi(sequence.c_str() + p);
        EXPECT_TRUE(value != 5 && value != 6 && value != 8) << testing::PrintToString(note);
      }
    }
  }
}

TEST(TerminalFilter, ColoursAndTheUsualAttributesPassAndAreResetAfterTheNote) {
  struct Case {
    std::string note;
    std::string shown;  // before the program's own text
  };
  const Case cases[] = {
      {esc + "[31mred", esc + "[31mred" + reset},
      {esc + "[1;4;7;9;33;44;92;103mX", esc + "[1;4;7;9;33;44;92;103mX" + reset},
      // Hidden and blinking are taken out; what is left of the sequence
      // passes, and nothing of one that is left empty.
      {esc + "[8mhidden", "hidden"},
      {esc + "[5mX" + esc + "[6mY", "XY"},
      {esc + "[1;5;31mX", esc + "[1;31mX" + reset},
      {esc + "[008mX", "X"},
      // Fonts, frames, overline: no text's business.
      {esc + "[10;51;53mX", "X"},
      // Extended colours pass whole: their numbers are not attributes.
      {esc + "[38;5;8mX", esc + "[38;5;8mX" + reset},
      {esc + "[48;2;5;6;8;1mX", esc + "[48;2;5;6;8;1mX" + reset},
      {esc + "[38;5mX", "X"},
      {esc + "[38;5;256mX", "X"},
      {esc + "[48;9;1mX", "X"},
      // A note that resets what it set needs no reset after it.
      {esc + "[31mX" + esc + "[0m", esc + "[31mX" + esc + "[0m"},
      {esc + "[31mX" + esc + "[m", esc + "[31mX" + esc + "[m"},
      {esc + "[31;0mX", esc + "[31;0mX"},
      {esc + "[0;31mX", esc + "[0;31mX" + reset},
      {esc + "[;1mX", esc + "[;1mX" + reset},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filteredPieces({{ConsoleText::Note, c.note}, {ConsoleText::Program, "P"}}), c.shown + "P")
        << testing::PrintToString(c.note);
  }
  // A name after such a note starts clean as well.
  EXPECT_EQ(filteredPieces({{ConsoleText::Note, esc + "[7m"}, {ConsoleText::Name, "N"}}), esc + "[7m" + reset + "N");
}

TEST(TerminalFilter, ANameShowsEveryControlByte) {
  EXPECT_EQ(filteredPieces({{ConsoleText::Name, "A\rB\nC\bD\tE\a" + esc + "[2J\x7f\x01" "\x80\xe9"},
                            {ConsoleText::Program, "\r\n"}}),
            "A\\x0DB\\x0AC\\x08D\\x09E\\x07\\x1B[2J\\x7F\\x01\x80\xe9\r\n");
  // Sent as they are, 80h to 9Fh are controls to the terminal too.
  EXPECT_EQ(filteredPieces({{ConsoleText::Name, "\x9b" "2J\xa0"}}, false), "\\x9B2J\xa0");
  // The program's own text after a name is taken as before.
  EXPECT_EQ(filteredPieces({{ConsoleText::Name, "A\b"}, {ConsoleText::Program, " \xb0\b"}}), "A\\x08 \xb0\b");
}

TEST(TerminalFilter, HighBytesThatATerminalTakesForControls) {
  // Shown as the characters they stand for, every high byte is text; sent
  // as they are, 80h to 9Fh would be control characters (9Bh begins a
  // control sequence).
  EXPECT_EQ(filtered("\x80\x9b\x9f\xa0\xff", true), "\x80\x9b\x9f\xa0\xff");
  EXPECT_EQ(filtered("\x80\x9b" "2J\xa0\xff", false), "2J\xa0\xff");
}

}  // namespace
}  // namespace sfx::test
