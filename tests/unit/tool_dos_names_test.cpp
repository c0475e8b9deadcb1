/*
 * Checks the way from a file's name on disk to an 8.3 name. isDosName judges bytes already in code
 * page 437, storedNameFor converts and upper-cases a UTF-8 name or returns nothing, and
 * shortNameBasis with numberedName builds a numbered substitute. Literals are split after escapes
 * such as "\x9A" because a following B or E would be read as another hex digit.
 */
#include <gtest/gtest.h>

#include "tool/create/dos_names.h"

namespace sfx::tool {
namespace {

TEST(DosName, AcceptsEightThreeNames) {
  for (const char* name : {"A", "README", "ABCDEFGH", "ABCDEFGH.TXT", "a.b", "x.ab", "mixed.Txt", "123.456",
                           "!#$%&'()", "-@^_`{}~.!#$", "Z9", "\x9A" "BER.TXT", "\x80\xFE"}) {
    EXPECT_TRUE(isDosName(name)) << name;
  }
}

TEST(DosName, RefusesWhatDoesNotFit) {
  for (const char* name : {"", ".", "..", ".TXT", "F.", "ABCDEFGHI", "ABCDEFGHI.TXT", "A.TEXT", "A.B.C",
                           "A B", "A\\B", "A/B", "X:Y", "A*", "A?", "A+B", "A,B", "A;B", "A=B", "A[B]",
                           "A\"B", "A<B", "A|B", "A\xFF", "A\tB", "A\x7F"}) {
    EXPECT_FALSE(isDosName(name)) << name;
  }
  // The explicit length keeps the NUL inside the string; from the bare literal it would end there
  // and be "A", a valid name.
  EXPECT_FALSE(isDosName(std::string("A\0B", 3)));
}

TEST(DosName, StoredInCodePage437UpperCased) {
  struct Case {
    const char* disk;
    const char* stored;  // nullptr: not an 8.3 name
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"a~b{}.x_z", "A~B{}.X_Z"},
      // u-umlaut and e-acute have their capitals in code page 437; a-circumflex has none.
      {"\xC3\xBC" "ber.txt", "\x9A" "BER.TXT"},
      {"caf\xC3\xA9", "CAF\x90"},
      {"\xC3\xA2ge", "\x83GE"},
      {"\xC3\x9C" "BER.TXT", "\x9A" "BER.TXT"},
      {"longername.txt", nullptr},
      {"a.text", nullptr},
      // A check mark is not in code page 437; bytes that are not UTF-8 are no name at all.
      {"\xE2\x9C\x93.txt", nullptr},
      {"\x9A" "BER.TXT", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> stored = storedNameFor(c.disk);
    if (c.stored == nullptr) {
      EXPECT_FALSE(stored) << c.disk;
    } else {
      // A missing result shows up as "(none)" in the failure text instead of an empty optional
      // being read.
      EXPECT_EQ(stored.value_or("(none)"), c.stored) << c.disk;
    }
  }
}

TEST(ShortName, MadeTheConventionalWay) {
  struct Case {
    const char* disk;
    const char* first;   // with ~1
    const char* tenth;   // with ~10
  };
  // The stem gives way to the number: "LONGER" and "~1" fill eight characters, "~10" leaves room
  // for "LONGE". Only the last dot starts an extension, a leading one does not; spaces are
  // dropped, and other characters that do not fit become "_".
  const Case cases[] = {
      {"longername.txt", "LONGER~1.TXT", "LONGE~10.TXT"},
      {"a.text", "A~1.TEX", "A~10.TEX"},
      {"two.dots.x", "TWODOT~1.X", "TWODO~10.X"},
      {".profile", "PROFIL~1", "PROFI~10"},
      {"sp ace", "SPACE~1", "SPACE~10"},
      {"plus+.c", "PLUS_~1.C", "PLUS_~10.C"},
      {"Caf\xC3\xA9 \xE2\x9C\x93.md", "CAF\x90_~1.MD", "CAF\x90_~10.MD"},
      {"\xFF\xFE.bin", "__~1.BIN", "__~10.BIN"},
      {"...", "_~1", "_~10"},
      {"README", "README~1", "READM~10"},
  };
  for (const Case& c : cases) {
    const ShortNameBasis basis = shortNameBasis(c.disk);
    EXPECT_EQ(numberedName(basis, 1), c.first) << c.disk;
    EXPECT_EQ(numberedName(basis, 10), c.tenth) << c.disk;
    EXPECT_TRUE(isDosName(numberedName(basis, 1))) << c.disk;
  }
  // "~1234567" fills all eight characters by itself, so nothing of the stem is left.
  EXPECT_EQ(numberedName(shortNameBasis("abcdefghij"), 1234567), "~1234567");
}

}  // namespace
}  // namespace sfx::tool
