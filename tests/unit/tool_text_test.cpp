/*
 * Checks the text helpers: conversion between UTF-8 and code page 437, names made fit to show,
 * glob matching and the nearest known word. The tests share no state, and most walk a table of
 * inputs with expected results. Some literals are split in two, as in "\xC2\x9B" "2J", because a
 * hex escape swallows every hex digit that follows it.
 */
#include <gtest/gtest.h>

#include "tool/text/cp437_text.h"
#include "tool/text/glob.h"
#include "tool/text/nearest_word.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {
namespace {

TEST(Cp437Text, Utf8ToCodePage437AndBack) {
  // Every byte comes back as itself.
  std::string all;
  // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(cp437FromUtf8(utf8FromCp437(all)).value_or(""), all);
  EXPECT_EQ(utf8FromCp437("Caf\x82 \xDB\xB0"), "Caf\xC3\xA9 \xE2\x96\x88\xE2\x96\x91");
  // Two bytes of UTF-8 become one here: U+00EF is 8Bh and U+03C0 is E3h.
  EXPECT_EQ(cp437FromUtf8("na\xC3\xAFve \xCF\x80").value_or("?"), "na\x8Bve \xE3");
}

TEST(ShownName, EveryControlIsShownAsText) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // A tab and a backslash pass unchanged, so the shown form cannot be turned back for certain: a
  // name that really contains \x41 looks just like an escape.
  const Case cases[] = {
      {"in/plain name.txt", "in/plain name.txt"},
      {"tab\there\\x41", "tab\there\\x41"},
      {"\x1b]0;OWNED\x07\x1b[2J evil.txt", "\\x1B]0;OWNED\\x07\\x1B[2J evil.txt"},
      {"a\r\nb\bc\x7f", "a\\x0D\\x0Ab\\x08c\\x7F"},
      // UTF-8 as it is; C1 controls (U+009B begins a control sequence) and
      // bytes of no UTF-8 character shown byte by byte.
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
      {"\xC2\x9B" "2J\xC2\xA0", "\\xC2\\x9B2J\xC2\xA0"},
      {"latin\xE9 \xC3", "latin\\xE9 \\xC3"},
  };
  // The raw name holds terminal control sequences, so a failure message prints it in escaped form.
  for (const Case& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << testing::PrintToString(c.name);
}

TEST(Cp437Text, TheFirstCharacterThatDoesNotGoIsNamedWithItsPlace) {
  struct Case {
    std::string text;
    std::size_t offset, line, column;
    bool validUtf8;
    char32_t codePoint;
  };
  // Offsets count bytes from 0, lines and columns count from 1, and columns count characters. In
  // the first case the two-byte e-acute moves the dash to byte 6, yet it is also the sixth
  // character.
  const Case cases[] = {
      {"Caf\xC3\xA9 \xE2\x80\x93 ok", 6, 1, 6, true, 0x2013},
      {"one\ntwo \xE2\x9C\x93", 8, 2, 5, true, 0x2713},
      {"ab\x9A", 2, 1, 3, false, 0},
      // Overlong forms, surrogates and cut sequences are not UTF-8.
      {"\xC0\xAF", 0, 1, 1, false, 0},
      {"x\xED\xA0\x80", 1, 1, 2, false, 0},
      {"\xE2\x9C", 0, 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    Cp437Failure f{};
    EXPECT_FALSE(cp437FromUtf8(c.text, &f)) << c.text;
    EXPECT_EQ(f.offset, c.offset) << c.text;
    EXPECT_EQ(f.line, c.line) << c.text;
    EXPECT_EQ(f.column, c.column) << c.text;
    EXPECT_EQ(f.validUtf8, c.validUtf8) << c.text;
    // Malformed input has no code point to name, so the field is compared only for valid UTF-8.
    if (c.validUtf8) {
      EXPECT_EQ(f.codePoint, c.codePoint) << c.text;
    }
  }
  EXPECT_EQ(describeCodePoint(0x2713), "U+2713 (\xE2\x9C\x93)");
  EXPECT_EQ(describeCodePoint(0x1F600), "U+1F600 (\xF0\x9F\x98\x80)");
  // U+0085 is a control character, so only its number is given; printing it could disturb the
  // terminal.
  EXPECT_EQ(describeCodePoint(0x85), "U+0085");
}

TEST(Cp437Text, UpperCaseOfTheLettersThatHaveOne) {
  EXPECT_EQ(cp437Upper('a'), 'A');
  // In code page 437, 81h and 9Ah are small and capital u-umlaut, and A4h and A5h are n with
  // tilde. ASCII rules alone would leave them unchanged.
  EXPECT_EQ(cp437Upper('\x81'), '\x9A');
  EXPECT_EQ(cp437Upper('\xA4'), '\xA5');
  EXPECT_EQ(cp437Upper('\x83'), '\x83');  // a-circumflex has no capital here
  EXPECT_EQ(cp437Upper('~'), '~');
}

TEST(Glob, MatchesLikeTheShell) {
  struct Case {
    const char* pattern;
    const char* text;
    bool utf8Match;
    bool cp437Match;  // any case
  };
  const Case cases[] = {
      {"*.txt", "a.txt", true, true},
      {"*.txt", "A.TXT", false, true},
      {"*.txt", "sub/a.txt", false, false},
      {"sub/*", "sub/a.txt", true, true},
      {"sub/*", "sub/deeper/a.txt", false, false},
      {"*/*", "sub/a", true, true},
      {"a?c", "abc", true, true},
      {"a?c", "a/c", false, false},
      {"a?c", "a\xC3\xA9" "c", true, false},  // one character in UTF-8, two bytes otherwise
      {"[ab]*", "bat", true, true},
      {"[!ab]*", "bat", false, false},
      {"[^ab]*", "cat", true, true},
      {"[a-c]x", "bx", true, true},
      {"[]]", "]", true, true},
      {"[x", "[x", true, true},
      {"**", "", true, true},
      // "**" reaches into folders, "**/" takes whole folders or none.
      {"sub/**", "sub/deeper/a.txt", true, true},
      {"sub/**", "sub", false, false},
      {"**/a.txt", "a.txt", true, true},
      {"**/a.txt", "x/y/a.txt", true, true},
      {"**/a.txt", "x/ya.txt", false, false},
      {"a/**/b", "a/b", true, true},
      {"a/**/b", "a/x/y/b", true, true},
      {"a/**b", "a/x/yb", true, true},
      {"a/**/*.c", "a/x/y.c", true, true},
      {"a/**/*.c", "a/x/y/z", false, false},
      {"*/**", "a", false, false},
      {"[ab]/**/?", "b/c/d", true, true},
      {"**/?", "x/\xC3\xA9", true, false},  // one character in UTF-8, two bytes otherwise
      {"*a*b*c*", "xaxbxcx", true, true},
      {"*a*b*c*", "xaxcxbx", false, false},
      {"", "", true, true},
      {"a", "", false, false},
      {"\x81" "BER.*", "\x9A" "BER.TXT", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(globMatch(c.pattern, c.text, GlobText::Utf8), c.utf8Match) << c.pattern << " " << c.text;
    // This mode compares single bytes after raising their case, so 81h matches 9Ah, while the two
    // bytes of a UTF-8 e-acute do not fit one question mark.
    EXPECT_EQ(globMatch(c.pattern, c.text, GlobText::Cp437AnyCase), c.cp437Match) << c.pattern << " " << c.text;
  }
  // Long runs of stars stay quick.
  EXPECT_FALSE(globMatch(std::string(40, '*') + "b", std::string(10000, 'a'), GlobText::Utf8));
  // The text has no b, so the match must fail. Trying every placement of the five a's among 10000
  // would take more than 10^17 attempts, so the matcher must not go back over every earlier star.
  EXPECT_FALSE(globMatch("**a**a**a**a**a**b", std::string(10000, 'a'), GlobText::Utf8));
}

TEST(NearestWord, ASlipOfTheFingersAndNothingFurther) {
  const std::string_view commands[] = {"create", "join", "list", "test", "extract", "help", "version"};
  struct Case {
    const char* word;
    const char* nearest;
  };
  // An empty result means that no command is close enough, which also holds for an empty word and
  // for "x".
  const Case cases[] = {
      {"creat", "create"}, {"craete", "create"}, {"extarct", "extract"}, {"lsit", "list"}, {"verison", "version"},
      {"tset", "test"},    {"frobnicate", ""},   {"x", ""},              {"", ""},        {"jion", "join"},
  };
  for (const Case& c : cases) EXPECT_EQ(nearestWord(c.word, commands), c.nearest) << c.word;
  EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
  // Swapping two neighbours counts as one step, where plain insert, delete and replace would need
  // two. That keeps "jion" at distance 1 from "join".
  EXPECT_EQ(editDistance("ab", "ba"), 1u);
  EXPECT_EQ(editDistance("", "abc"), 3u);
}

}  // namespace
}  // namespace sfx::tool
