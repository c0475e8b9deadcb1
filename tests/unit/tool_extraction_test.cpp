#include <gtest/gtest.h>

#include "tool/inspect/extraction.h"

namespace sfx::tool {
namespace {

TEST(ExtractAnswer, YesNoAllNoneInLetterOrWord) {
  struct Case {
    const char* line;
    bool taken;
    Answer answer;
  };
  const Case cases[] = {
      {"y", true, Answer::Yes},   {"Y", true, Answer::Yes},   {"yes", true, Answer::Yes},
      {" YES \r", true, Answer::Yes}, {"n", true, Answer::No}, {"No", true, Answer::No},
      {"A", true, Answer::All},   {"a", true, Answer::All},   {"ALL", true, Answer::All},
      {"N", true, Answer::None},  {"none", true, Answer::None}, {"", false, Answer::No},
      {"yy", false, Answer::No},  {"r", false, Answer::No},
  };
  for (const Case& c : cases) {
    Answer a = Answer::No;
    EXPECT_EQ(answerOf(c.line, a), c.taken) << c.line;
    if (c.taken) {
      EXPECT_EQ(a, c.answer) << c.line;
    }
  }
}

TEST(ExtractSelection, NamesAndFoldersInAnyCase) {
  struct Case {
    const char* pattern;
    const char* storedPath;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"read.me", "", "READ.ME", true},
      {"read.me", "SUB\\", "READ.ME", true},       // a name alone, in any folder
      {"sub/read.me", "SUB\\", "READ.ME", true},
      {"SUB\\READ.ME", "SUB\\", "READ.ME", true},
      {"sub/read.me", "", "READ.ME", false},
      {"/sub/*", "\\SUB\\", "X", true},            // a leading separator on either side
      {"sub/*", "SUB\\DEEP\\", "X", false},        // '*' keeps to one folder
      {"sub/*/*", "SUB\\DEEP\\", "X", true},
      {"*", "ANY\\", "X.Y", true},
      {"sub/", "SUB\\DEEP\\", "X", true},         // a folder alone: everything below it
      {"sub/", "", "SUB", false},
      {"sub\\**", "SUB\\", "X", true},
      {"\xC3\xBC" "ber.*", "", "\x9A" "BER.TXT", true},  // u-umlaut, its capital in code page 437
      {"\xE2\x9C\x93", "", "X", false},            // a character code page 437 lacks matches nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memberMatches(c.pattern, c.storedPath, c.name), c.matches) << c.pattern << " " << c.storedPath;
  }
}

TEST(ExtractSelection, LongPathsByTheSameRulesWithCaseCounting) {
  struct Case {
    const char* pattern;
    const char* longPath;
    bool matches;
  };
  const Case cases[] = {
      {"Read Me.txt", "Docs/Read Me.txt", true},   // a name alone, in any folder
      {"read me.txt", "Docs/Read Me.txt", false},  // case counts
      {"Docs/Read Me.txt", "Docs/Read Me.txt", true},
      {"/Docs\\*.txt", "Docs/Read Me.txt", true},  // either separator, a leading one passed over
      {"Docs/*", "Docs/Sub/x", false},             // '*' keeps to one folder
      {"Docs/", "Docs/Sub/x", true},               // a folder alone: everything below it
      {"**/x", "Docs/Sub/x", true},
      {"Sub/x", "Docs/Sub/x", false},              // folders count from the top
      {"na\xC3\xAFve*", "na\xC3\xAFve caf\xC3\xA9.md", true},
      {"*", "", false},                            // no long path: nothing to match
  };
  for (const Case& c : cases) EXPECT_EQ(longPathMatches(c.pattern, c.longPath), c.matches) << c.pattern;
}

}  // namespace
}  // namespace sfx::tool
