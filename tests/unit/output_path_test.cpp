#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "control/expand_member.h"

namespace sfx {
namespace {

TEST(RelativeStoredPath, KeptBelowTheDestination) {
  struct Case {
    const char* stored;
    bool ok;
    const char* below;
  };
  const Case cases[] = {
      {"", true, ""},
      {"SUB\\", true, "SUB\\"},
      {"\\TOP\\LOW\\", true, "TOP\\LOW\\"},
      {"A\\\\B\\", true, "A\\B\\"},
      {"\\\\\\", true, ""},
      {"SUB", true, "SUB"},
      {"A\\.\\B\\", true, "A\\.\\B\\"},
      {"..\\", false, ""},
      {"A\\..\\", false, ""},
      {"..", false, ""},
      {"C:\\", false, ""},
      {"C:", false, ""},
      {"A/B\\", false, ""},
      {"/etc\\", false, ""},
      {"...\\", true, "...\\"},
  };
  for (const Case& c : cases) {
    char below[kStoredPathBytes];
    EXPECT_EQ(relativeStoredPath(c.stored, below), c.ok) << c.stored;
    if (c.ok) {
      EXPECT_STREQ(below, c.below) << c.stored;
    }
  }
}

TEST(RelativeStoredPath, AFieldWithoutItsNulIsReadNoFurther) {
  // The field alone, on the heap, so that a read past its 80 bytes is seen
  // by the address checker: 79 characters, then a backslash where the NUL
  // belongs.
  const auto field = std::make_unique<char[]>(kStoredPathBytes);
  std::fill_n(field.get(), kStoredPathBytes - 1, 'D');
  field[kStoredPathBytes - 1] = '\\';
  char below[kStoredPathBytes];
  EXPECT_TRUE(relativeStoredPath(field.get(), below));
  EXPECT_EQ(std::string(below), std::string(kStoredPathBytes - 1, 'D'));

  field[kStoredPathBytes - 2] = '\\';
  EXPECT_TRUE(relativeStoredPath(field.get(), below));
  EXPECT_EQ(std::string(below), std::string(kStoredPathBytes - 2, 'D') + "\\");
}

TEST(IsSafeMemberName, OnlyPlainNames) {
  EXPECT_TRUE(isSafeMemberName("README.TXT"));
  EXPECT_TRUE(isSafeMemberName("..."));
  EXPECT_TRUE(isSafeMemberName(".PROFILE"));
  for (const char* name : {"", ".", "..", "A\\B", "A/B", "C:X", "\\", "/"}) {
    EXPECT_FALSE(isSafeMemberName(name)) << name;
  }
  // A name field without its NUL is read as its 13 bytes.
  const char full[13] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '.', 'T', 'X', 'T', 'X'};
  EXPECT_TRUE(isSafeMemberName(full));
}

}  // namespace
}  // namespace sfx
