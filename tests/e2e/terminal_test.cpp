// The two programs on a terminal, as a user runs them: the terminal's
// settings come back after Ctrl-C at a question, and text from the archive
// reaches the terminal only as text and colour.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "support/terminal_process.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;

TEST(Terminal, CtrlCAtAQuestionGivesTheTerminalBack) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}, {{kRecordNote, 0, bytesOfText("A note.")}}));
  ::mkdir((f / "out").c_str(), 0777);
  writeFile(f / "out/A.TXT", "before");
  struct Case {
    const char* label;
    std::vector<std::string> argv;
    const char* question;
  };
  const Case cases[] = {
      {"continue", {f / "TEST.EXE", "out"}, "Continue? [Y/N]:"},
      {"overwrite", {f / "TEST.EXE", "/N", "out"}, "Overwrite it? [Y/N]:"},
      {"extract", {SFXTOOL_BIN, "extract", f / "TEST.EXE", "-d", "out"}, "Overwrite it? [Y/N]:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TerminalProcess p(c.argv, f.path());
    ASSERT_TRUE(p.awaitText(c.question)) << p.shown();
    ASSERT_TRUE(p.awaitKeyRead());
    p.type("\x03");
    EXPECT_EQ(p.wait(), 128 + SIGINT) << p.shown();
    const tcflag_t modes = ECHO | ICANON;
    EXPECT_EQ(p.settings().c_lflag & modes, p.initialSettings().c_lflag & modes);
    EXPECT_EQ(readFile(f / "out/A.TXT"), "before");
  }
}

TEST(Terminal, OnlyTextAndColourFromTheArchiveReachIt) {
  const std::string note =
      "Hello \x1b[31mred\x1b[0m.\x1b]0;TITLE\x07\x1b[2J\x1b]52;c;SGVsbG8=\x07\x1b[6n\x01\x7f" "End.";
  const std::string shownNote = "Hello \x1b[31mred\x1b[0m.End.";
  SfxFixture f(writeArchive({storedMember("\x1b[2JA.TXT", bytesOfText("a"))}, {{kRecordNote, 0, bytesOfText(note)}}));
  struct Case {
    const char* label;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"program", {f / "TEST.EXE", "/N", "/W", "out"}},
      {"extract", {SFXTOOL_BIN, "extract", f / "TEST.EXE", "-d", "out", "--overwrite"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TerminalProcess p(c.argv, f.path());
    EXPECT_EQ(p.wait(), 0) << p.shown();
    EXPECT_NE(p.shown().find(shownNote), std::string::npos) << testing::PrintToString(p.shown());
    EXPECT_NE(p.shown().find("Expanding out\\A.TXT "), std::string::npos) << testing::PrintToString(p.shown());
    for (const char* dropped : {"\x1b]", "TITLE", "[2J", "[6n", "\x01", "\x7f"}) {
      EXPECT_EQ(p.shown().find(dropped), std::string::npos) << testing::PrintToString(dropped);
    }
    // Redirected, the output is every byte the program prints.
    const ProcessResult piped = runProcess(c.argv, f.path(), "", true);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_NE(piped.out.find(note), std::string::npos) << testing::PrintToString(piped.out);
    EXPECT_NE(piped.out.find("Expanding out\\\x1b[2JA.TXT "), std::string::npos);
  }
}

}  // namespace
}  // namespace sfx::test
