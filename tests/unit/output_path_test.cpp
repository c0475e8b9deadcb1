#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "control/expand_member.h"

namespace sfx {
namespace {

TEST(StoredFolderBelow, KeptBelowTheDestination) {
  using enum StoredFolder;
  struct Case {
    const char* stored;
    StoredFolder kind;
    const char* below;
  };
  const Case cases[] = {
      {"", Below, ""},
      {"SUB\\", Below, "SUB\\"},
      {"\\TOP\\LOW\\", Below, "TOP\\LOW\\"},
      {"A\\\\B\\", Below, "A\\B\\"},
      {"\\\\\\", Below, ""},
      {"SUB", Below, "SUB"},
      // A "." names the folder it stands in.
      {"A\\.\\B\\", Below, "A\\B\\"},
      {".\\A\\", Below, "A\\"},
      {".\\", Below, ""},
      {"\\.\\.\\", Below, ""},
      {"A\\.\\", Below, "A\\"},
      {"A\\.", Below, "A\\."},  // the last component begins the name: A\.NAME
      {"...\\", Below, "...\\"},
      {".A\\", Below, ".A\\"},
      {"..\\", LeadsOut, ""},
      {"A\\..\\", LeadsOut, ""},
      {".\\..\\", LeadsOut, ""},
      {"..", LeadsOut, ""},
      {"C:\\", LeadsOut, ""},
      {"C:", LeadsOut, ""},
      {"A/B\\", LeadsOut, ""},
      {"/etc\\", LeadsOut, ""},
      {"\x1B[2J\\", Unnamable, "\x1B[2J\\"},
      {"A\\NL\nX\\", Unnamable, "A\\NL\nX\\"},
      {"CR\r\\", Unnamable, "CR\r\\"},
      {"DEL\x7F\\", Unnamable, "DEL\x7F\\"},
      {"\x1F\\..\\", LeadsOut, ""},  // what leads out is told first
      {"\xFF\x80\\", Below, "\xFF\x80\\"},
  };
  for (const Case& c : cases) {
    char below[kStoredPathBytes];
    EXPECT_EQ(storedFolderBelow(c.stored, below), c.kind) << c.stored;
    EXPECT_EQ(storedFolderRefused(c.stored), c.kind != Below) << c.stored;
    if (c.kind != LeadsOut) {
      EXPECT_STREQ(below, c.below) << c.stored;
    }
  }
}

TEST(StoredFolderBelow, AFieldWithoutItsNulIsReadNoFurther) {
  // The field alone, on the heap, so that a read past its 80 bytes is seen
  // by the address checker: 79 characters, then a backslash where the NUL
  // belongs.
  const auto field = std::make_unique<char[]>(kStoredPathBytes);
  std::fill_n(field.get(), kStoredPathBytes - 1, 'D');
  field[kStoredPathBytes - 1] = '\\';
  char below[kStoredPathBytes];
  EXPECT_EQ(storedFolderBelow(field.get(), below), StoredFolder::Below);
  EXPECT_EQ(std::string(below), std::string(kStoredPathBytes - 1, 'D'));

  field[kStoredPathBytes - 2] = '\\';
  EXPECT_EQ(storedFolderBelow(field.get(), below), StoredFolder::Below);
  EXPECT_EQ(std::string(below), std::string(kStoredPathBytes - 2, 'D') + "\\");
}

TEST(IsSafeMemberName, OnlyPlainNames) {
  EXPECT_TRUE(isSafeMemberName("README.TXT"));
  EXPECT_TRUE(isSafeMemberName("..."));
  EXPECT_TRUE(isSafeMemberName(".PROFILE"));
  EXPECT_TRUE(isSafeMemberName("\x80\xFF .TXT"));
  for (const char* name : {"", ".", "..", "A\\B", "A/B", "C:X", "\\", "/", "\x1B[2J.TXT", "NL\nX.TXT", "CR\r.TXT",
                           "DEL\x7F.TXT", "\x01"}) {
    EXPECT_FALSE(isSafeMemberName(name)) << name;
  }
  // A name field without its NUL is read as its 13 bytes.
  const char full[13] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '.', 'T', 'X', 'T', 'X'};
  EXPECT_TRUE(isSafeMemberName(full));
}

}  // namespace
}  // namespace sfx
