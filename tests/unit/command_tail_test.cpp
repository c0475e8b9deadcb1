#include "control/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The arguments joined as the POSIX platform joins them, with /tmp and /home
// standing for the directories there are.
std::string joined(std::vector<const char*> arguments) {
  char tail[256];
  const bool fits = joinArguments(
      static_cast<int>(arguments.size()), arguments.data(),
      [](const char* path) { return std::string(path) == "/tmp" || std::string(path) == "/home"; }, tail,
      sizeof tail);
  return fits ? std::string(tail) : "(does not fit)";
}

TEST(JoinArguments, AbsolutePathsBecomeDestinationWords) {
  EXPECT_EQ(joined({}), "\r");
  EXPECT_EQ(joined({"/W", "OUT"}), "/W OUT\r");
  EXPECT_EQ(joined({"/tmp/x", "/p"}), "\\tmp\\x /p\r");
  EXPECT_EQ(joined({"/home/me/out/"}), "\\home\\me\\out\\\r");
  EXPECT_EQ(joined({"/tmp"}), "\\tmp\r");
  // Option groups stay as they are, even where a one-letter folder exists.
  EXPECT_EQ(joined({"/W/P", "/X", "/WX"}), "/W/P /X /WX\r");
  // A first component that names no directory is an option group.
  EXPECT_EQ(joined({"/nothere/x"}), "/nothere/x\r");
  EXPECT_EQ(joined({"a/b"}), "a/b\r");
}

TEST(JoinArguments, ATailThatDoesNotFitIsRefused) {
  const std::string word(200, 'w');
  EXPECT_EQ(joined({word.c_str()}), word + "\r");
  EXPECT_EQ(joined({word.c_str(), word.c_str()}), "(does not fit)");
  // Exactly full: the word, CR and NUL fill the 256 bytes.
  const std::string full(254, 'f');
  EXPECT_EQ(joined({full.c_str()}), full + "\r");
  const std::string over(255, 'o');
  EXPECT_EQ(joined({over.c_str()}), "(does not fit)");
}

TEST(JoinArguments, ParsedAbsolutePathIsTheDestination) {
  PosixPlatform platform;
  RunState run(platform);
  parseCommandTail(run, joined({"/W", "/tmp/out"}).c_str());
  EXPECT_EQ(run.flagW, 1);
  EXPECT_STREQ(run.destination, "\\tmp\\out\\");
}

}  // namespace
}  // namespace sfx
