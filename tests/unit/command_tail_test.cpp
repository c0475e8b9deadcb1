#include "control/command_tail.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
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

// A platform on which only the given paths are directories.
class DirectoriesPlatform : public ForwardingPlatform {
 public:
  DirectoriesPlatform(Platform& inner, std::set<std::string> directories)
      : ForwardingPlatform(inner), directories_(std::move(directories)) {}
  bool isSystemDirectory(const char* path) override { return directories_.count(path) != 0; }

 private:
  std::set<std::string> directories_;
};

// The whole tail that `arguments` make where /tmp and /home are directories.
std::string tailOf(const std::vector<const char*>& arguments) {
  PosixPlatform posix;
  DirectoriesPlatform platform(posix, {"/tmp", "/home"});
  ArgumentTail tail(arguments, platform);
  std::string text;
  for (char c = tail.next(); c != '\0'; c = tail.next()) text += c;
  // Past its end the tail stays ended.
  EXPECT_EQ(tail.next(), '\0');
  return text;
}

TEST(ArgumentTail, AbsolutePathsBecomeDestinationWords) {
  EXPECT_EQ(tailOf({}), "\r");
  EXPECT_EQ(tailOf({"/W", "OUT"}), "/W OUT\r");
  EXPECT_EQ(tailOf({"/tmp/x", "/p"}), "\\tmp\\x /p\r");
  EXPECT_EQ(tailOf({"/home/me/out/"}), "\\home\\me\\out\\\r");
  EXPECT_EQ(tailOf({"/tmp"}), "\\tmp\r");
  // Option groups stay as they are, even where a one-letter folder exists.
  EXPECT_EQ(tailOf({"/W/P", "/X", "/WX"}), "/W/P /X /WX\r");
  // A first component that names no directory is an option group.
  EXPECT_EQ(tailOf({"/nothere/x"}), "/nothere/x\r");
  EXPECT_EQ(tailOf({"a/b"}), "a/b\r");
  // Empty arguments still count: each is one more blank.
  EXPECT_EQ(tailOf({"", "A", "", ""}), " A  \r");
  EXPECT_EQ(tailOf({""}), "\r");
  // A first component longer than any path is no directory.
  const std::string huge = "/" + std::string(5000, 'x');
  EXPECT_EQ(tailOf({huge.c_str()}), huge + "\r");
}

TEST(ArgumentTail, ParsedAbsolutePathIsTheDestination) {
  PosixPlatform posix;
  DirectoriesPlatform platform(posix, {"/tmp"});
  RunState run(platform);
  const std::vector<const char*> arguments = {"/W", "/tmp/out"};
  ArgumentTail tail(arguments, platform);
  parseCommandTail(run, tail);
  EXPECT_EQ(run.flagW, 1);
  EXPECT_STREQ(run.destination, "\\tmp\\out\\");
}

TEST(ArgumentTail, ReadsLikeTheSameTailInMemory) {
  // Every tail case above, split at its blanks into arguments, parses the same
  // way from the arguments as from the text.
  for (const std::string text : {"/w /p", "/WX", "OUT /W", "/W OUT", "FIRST SECOND", "/ OUT", "/W\tOUT", "/"}) {
    std::vector<std::string> words;
    std::size_t from = 0;
    for (std::size_t blank; (blank = text.find(' ', from)) != std::string::npos; from = blank + 1) {
      words.push_back(text.substr(from, blank - from));
    }
    words.push_back(text.substr(from));
    std::vector<const char*> arguments;
    for (const std::string& w : words) arguments.push_back(w.c_str());

    PosixPlatform platform;
    RunState fromText(platform);
    parseCommandTail(fromText, (text + "\r").c_str());
    RunState fromArguments(platform);
    ArgumentTail tail(arguments, platform);
    parseCommandTail(fromArguments, tail);
    EXPECT_EQ(fromArguments.flagW, fromText.flagW) << text;
    EXPECT_EQ(fromArguments.flagP, fromText.flagP) << text;
    EXPECT_EQ(fromArguments.flagN, fromText.flagN) << text;
    EXPECT_STREQ(fromArguments.destination, fromText.destination) << text;
  }
}

}  // namespace
}  // namespace sfx
