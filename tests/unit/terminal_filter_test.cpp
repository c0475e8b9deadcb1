// What of the console's bytes passes to a terminal: text and colour
// sequences, fed one byte at a time.
#include "platform/terminal_filter.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(TerminalFilter, HighBytesThatATerminalTakesForControls) {
  // Shown as the characters they stand for, every high byte is text; sent
  // as they are, 80h to 9Fh would be control characters (9Bh begins a
  // control sequence).
  EXPECT_EQ(filtered("\x80\x9b\x9f\xa0\xff", true), "\x80\x9b\x9f\xa0\xff");
  EXPECT_EQ(filtered("\x80\x9b" "2J\xa0\xff", false), "2J\xa0\xff");
}

}  // namespace
}  // namespace sfx::test
