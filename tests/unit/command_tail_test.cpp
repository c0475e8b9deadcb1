#include "control/command_tail.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix_platform.h"

namespace sfx {
namespace {

struct TailCase {
  const char* tail;
  int w, p, n;
  const char* destination;
};

class ParseCommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(ParseCommandTail, SetsFlagsAndDestination) {
  const TailCase& c = GetParam();
  PosixPlatform platform;
  RunState run(platform);
  parseCommandTail(run, c.tail);
  EXPECT_EQ(run.flagW, c.w) << c.tail;
  EXPECT_EQ(run.flagP, c.p) << c.tail;
  EXPECT_EQ(run.flagN, c.n) << c.tail;
  EXPECT_STREQ(run.destination, c.destination) << c.tail;
}

INSTANTIATE_TEST_SUITE_P(
    Tails, ParseCommandTail,
    ::testing::Values(TailCase{"\r", 0, 0, 0, ""},
                      TailCase{"/w /p\r", 1, 1, 0, ""},
                      TailCase{"/WX\r", 1, 0, 0, ""},
                      TailCase{"/W/P\r", 1, 0, 0, ""},
                      TailCase{"/X\r", 0, 0, 0, ""},
                      TailCase{"/N\r", 0, 0, 1, ""},
                      TailCase{"/n\r", 0, 0, 1, ""},
                      TailCase{"OUT\r", 0, 0, 0, "OUT\\"},
                      TailCase{"C:\r", 0, 0, 0, "C:"},
                      TailCase{"C:\\OUT\\\r", 0, 0, 0, "C:\\OUT\\"},
                      TailCase{"A/B\r", 0, 0, 0, "A/B\\"},
                      TailCase{"FIRST SECOND\r", 0, 0, 0, "SECOND\\"},
                      TailCase{"OUT /W\r", 1, 0, 0, "OUT\\"},
                      TailCase{"/W OUT\r", 1, 0, 0, "OUT\\"},
                      TailCase{"/ OUT\r", 0, 0, 0, "OUT\\"},
                      // A tab does not end an option, so the word behind it is part of it.
                      TailCase{"/W\tOUT\r", 1, 0, 0, ""},
                      // A tab does end a word.
                      TailCase{"\tOUT\tX\r", 0, 0, 0, "X\\"},
                      TailCase{"/\r", 0, 0, 0, ""},
                      TailCase{"OUT\rLATER\r", 0, 0, 0, "OUT\\"}));

TEST(ParseCommandTail, LongDestinationIsNotCut) {
  PosixPlatform platform;
  RunState run(platform);
  const std::string word(300, 'd');
  parseCommandTail(run, (word + "\r").c_str());
  EXPECT_EQ(std::string(run.destination), word + "\\");
}

TEST(BuildCommandTail, AbsolutePathsBecomeDestinationWords) {
  auto isDirectory = [](const std::string& path) { return path == "/tmp" || path == "/home"; };
  EXPECT_EQ(buildCommandTail({}, isDirectory), "\r");
  EXPECT_EQ(buildCommandTail({"/W", "OUT"}, isDirectory), "/W OUT\r");
  EXPECT_EQ(buildCommandTail({"/tmp/x", "/p"}, isDirectory), "\\tmp\\x /p\r");
  EXPECT_EQ(buildCommandTail({"/home/me/out/"}, isDirectory), "\\home\\me\\out\\\r");
  // Option groups stay as they are, even where a one-letter folder exists.
  EXPECT_EQ(buildCommandTail({"/W/P", "/X", "/WX"}, isDirectory), "/W/P /X /WX\r");
  // A first component that names no directory is an option group.
  EXPECT_EQ(buildCommandTail({"/nothere/x"}, isDirectory), "/nothere/x\r");
  EXPECT_EQ(buildCommandTail({"a/b"}, isDirectory), "a/b\r");
}

TEST(BuildCommandTail, ParsedAbsolutePathIsTheDestination) {
  PosixPlatform platform;
  RunState run(platform);
  const std::string tail = buildCommandTail(
      {"/W", "/tmp/out"}, [](const std::string& path) { return path == "/tmp"; });
  parseCommandTail(run, tail.c_str());
  EXPECT_EQ(run.flagW, 1);
  EXPECT_STREQ(run.destination, "\\tmp\\out\\");
}

}  // namespace
}  // namespace sfx
