/*
 * Pins the exact wording, units and column widths of the progress line, the line for a packed
 * member and the summary of what was left out.
 */
#include <gtest/gtest.h>

#include "tool/create/report.h"

namespace sfx::tool {
namespace {

TEST(CreateReport, ProgressCountsMembersAndBytes) {
  EXPECT_EQ(progressLine(0, 1, 0, 812), "packed 0 of 1 member, 0 bytes of 812 bytes");
  EXPECT_EQ(progressLine(12, 40, 123456, 31981568), "packed 12 of 40 members, 120.6 KiB of 30.5 MiB");
  // 1 MiB is 1,048,576 bytes.
  EXPECT_EQ(progressLine(0, 1, 1048575, 1048576), "packed 0 of 1 member, 1024.0 KiB of 1.0 MiB");
  // The unit changes between these two sizes: 9999 is still shown in bytes, 10000 / 1024 as 9.8
  // KiB.
  EXPECT_EQ(progressLine(1, 1, 9999, 10000), "packed 1 of 1 member, 9999 bytes of 9.8 KiB");
}

TEST(CreateReport, PackedLineLinesUpNamesOfAnyCharacters) {
  // 1188 of 2700 bytes is 44%. An empty member has no ratio to compute and shows "-".
  EXPECT_EQ(packedLine("FOX.TXT", 11, 2700, 1188), "FOX.TXT       11 slide        2700 ->       1188   44%\n");
  // Code page 437 letters take one column each.
  EXPECT_EQ(packedLine("\x9A" "BER.TXT", 2, 0, 0), "\xC3\x9C" "BER.TXT      2 stored           0 ->          0     -\n");
}

TEST(CreateReport, LeftOutSaysEachThingOnce) {
  LeftOut l;
  EXPECT_EQ(leftOutText(l), "");
  l.subfolders = 1;
  EXPECT_EQ(leftOutText(l), "1 subfolder not packed; use --paths\n");
  l.links = {"in/a", "in/b"};
  EXPECT_EQ(leftOutText(l),
            "2 symbolic links not packed; use --follow-symlinks:\n  in/a\n  in/b\n1 subfolder not packed; use --paths\n");
}

}  // namespace
}  // namespace sfx::tool
