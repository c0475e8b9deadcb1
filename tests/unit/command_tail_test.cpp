#include "control/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "platform/posix_text.h"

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
  EXPECT_TRUE(parseCommandTail(run, c.tail)) << c.tail;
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
                      TailCase{"OUT\rLATER\r", 0, 0, 0, "OUT\\"},
                      // A quoted stretch: blanks and tabs belong to the word, the quotes do not.
                      TailCase{"\"my out\"\r", 0, 0, 0, "my out\\"},
                      TailCase{"/W \"my out\" /P\r", 1, 1, 0, "my out\\"},
                      TailCase{"C:\\\"my dir\"\\x\r", 0, 0, 0, "C:\\my dir\\x\\"},
                      TailCase{"\"a\tb\"\r", 0, 0, 0, "a\tb\\"},
                      TailCase{"\"out dir\\\"\r", 0, 0, 0, "out dir\\"},
                      TailCase{"\"unclosed to the end\r", 0, 0, 0, "unclosed to the end\\"},
                      // A quoted '/' is part of a word, not an option.
                      TailCase{"\"/W\"\r", 0, 0, 0, "/W\\"},
                      // An empty word is the current folder, and replaces any before it.
                      TailCase{"\"\"\r", 0, 0, 0, ""},
                      TailCase{"OUT \"\"\r", 0, 0, 0, ""},
                      TailCase{"\"\" OUT\r", 0, 0, 0, "OUT\\"}));

TEST(ParseCommandTail, LongDestinationIsTakenWholeOrRefused) {
  // The longest word that destination holds with its '\' and NUL, and one more.
  const std::string longest(kPathCapacity - 2, 'd');
  const std::string over = longest + "d";
  struct Case {
    std::string tail;
    bool fits;
    std::string destination;
  };
  const Case cases[] = {
      {std::string(300, 'd'), true, std::string(300, 'd') + "\\"},
      {longest, true, longest + "\\"},
      {"\"" + longest + "\"", true, longest + "\\"},  // the quotes take no room
      {over, false, ""},
      {"/W " + over + " /P", false, ""},
      {over + " OUT", true, "OUT\\"},  // a later word replaces the one that did not fit
      {"OUT " + over, false, ""},
  };
  for (const Case& c : cases) {
    PosixPlatform platform;
    RunState run(platform);
    EXPECT_EQ(parseCommandTail(run, (c.tail + "\r").c_str()), c.fits) << c.tail.size();
    EXPECT_EQ(std::string(run.destination), c.destination) << c.tail.size();
  }
}

// The arguments joined as the POSIX platform joins them, with /tmp and /home
// standing for the directories there are.
std::string joined(std::vector<const char*> arguments) {
  char tail[256];
  const bool fits = posix::joinArguments(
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

TEST(JoinArguments, EachArgumentStaysOneWord) {
  EXPECT_EQ(joined({"my out"}), "\"my out\"\r");
  EXPECT_EQ(joined({"/W", "a\tb"}), "/W \"a\tb\"\r");
  EXPECT_EQ(joined({"/tmp/my out"}), "\"\\tmp\\my out\"\r");
  // No file name holds a '"': the argument's own are left out.
  EXPECT_EQ(joined({"a\"b", "c"}), "ab c\r");
  EXPECT_EQ(joined({"\"my", "out\""}), "my out\r");
  EXPECT_EQ(joined({"x \"y\""}), "\"x y\"\r");
  // The quotes count towards the room.
  const std::string blank = std::string(126, 'b') + " " + std::string(125, 'b');
  EXPECT_EQ(joined({blank.c_str()}), "\"" + blank + "\"\r");
  const std::string over = blank + "b";
  EXPECT_EQ(joined({over.c_str()}), "(does not fit)");
}

TEST(JoinArguments, ParsedArgumentIsTheWordGiven) {
  struct Case {
    std::vector<const char*> arguments;
    const char* destination;
  };
  const Case cases[] = {
      {{"my out"}, "my out\\"},
      {{"/W", "/tmp/my out", "/P"}, "\\tmp\\my out\\"},
      {{"a\"b c"}, "ab c\\"},
      {{"one", "two three"}, "two three\\"},
  };
  for (const Case& c : cases) {
    PosixPlatform platform;
    RunState run(platform);
    EXPECT_TRUE(parseCommandTail(run, joined(c.arguments).c_str()));
    EXPECT_STREQ(run.destination, c.destination) << c.arguments.back();
  }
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
  EXPECT_TRUE(parseCommandTail(run, joined({"/W", "/tmp/out"}).c_str()));
  EXPECT_EQ(run.flagW, 1);
  EXPECT_STREQ(run.destination, "\\tmp\\out\\");
}

}  // namespace
}  // namespace sfx
