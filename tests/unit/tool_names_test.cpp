/*
 * Checks which file names count as 8.3 names and what a member is called: isDosName accepts or
 * refuses a name, and memberNameFor upper-cases one that fits or throws UsageError with the file's
 * path.
 */
#include <gtest/gtest.h>

#include "tool/errors.h"
#include "tool/create/names.h"

namespace sfx::tool {
namespace {

TEST(DosName, AcceptsEightThreeNames) {
  for (const char* name : {"A", "README", "ABCDEFGH", "ABCDEFGH.TXT", "a.b", "x.ab", "mixed.Txt", "123.456",
                           "!#$%&'()", "-@^_`{}~.!#$", "Z9"}) {
    EXPECT_TRUE(isDosName(name)) << name;
  }
}

TEST(DosName, RefusesWhatDoesNotFit) {
  // The \xC4 stands in a literal of its own because a hex escape would otherwise take the A as a
  // further digit.
  for (const char* name : {"", ".", "..", ".TXT", "F.", "ABCDEFGHI", "ABCDEFGHI.TXT", "A.TEXT", "A.B.C",
                           "A B", "A\\B", "A/B", "X:Y", "A*", "A?", "A+B", "A,B", "A;B", "A=B", "A[B]",
                           "A\"B", "A<B", "A|B", "\xC4" "A", "A\tB"}) {
    EXPECT_FALSE(isDosName(name)) << name;
  }
  // The length 3 keeps the NUL inside the string; without it the name would be just A, which is
  // accepted.
  EXPECT_FALSE(isDosName(std::string("A\0B", 3)));
}

TEST(DosName, StoredUpperCasedWithOtherCharactersKept) {
  EXPECT_EQ(memberNameFor("readme.txt", "in/readme.txt"), "README.TXT");
  EXPECT_EQ(memberNameFor("a~b{}.x_z", "a~b{}.x_z"), "A~B{}.X_Z");
}

TEST(DosName, ErrorNamesTheFileAndNeverTruncates) {
  try {
    memberNameFor("longfilename.txt", "some/dir/longfilename.txt");
    FAIL() << "no error";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("some/dir/longfilename.txt"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("8.3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace sfx::tool
