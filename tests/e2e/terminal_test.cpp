// The two programs on a terminal, as a user runs them: the terminal's
// settings come back after Ctrl-C at a question, and text from the archive
// reaches the terminal only as text and colour.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"
#include "support/terminal_process.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;

TEST(Terminal, CtrlCAtAQuestionGivesTheTerminalBack) {
  if (programsAreWindows()) GTEST_SKIP() << "a terminal's settings are this system's own";
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}, {{kRecordNote, 0, bytesOfText("A note.")}}));
  ::mkdir((f / "out").c_str(), 0777);
  writeFile(f / "out/A.TXT", "before");
  struct Case {
    const char* label;
    std::vector<std::string> argv;
    const char* question;
    bool keyAtATime;  // the program reads a key; the tool reads a line, leaving the terminal as it is
  };
  const Case cases[] = {
      {"continue", {f / "TEST.EXE", "out"}, "Continue? [Y/N]:", true},
      {"overwrite", {f / "TEST.EXE", "/N", "out"}, "Overwrite it? [Y/N]:", true},
      {"extract", {SFXTOOL_BIN, "extract", f / "TEST.EXE", "-d", "out"}, "[y]es, [n]o, [A]ll, [N]one: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TerminalProcess p(c.argv, f.path());
    ASSERT_TRUE(p.awaitText(c.question)) << p.shown();
    if (c.keyAtATime) {
      ASSERT_TRUE(p.awaitKeyRead());
    }
    p.type("\x03");
    EXPECT_EQ(p.wait(), 128 + SIGINT) << p.shown();
    const tcflag_t modes = ECHO | ICANON;
    EXPECT_EQ(p.settings().c_lflag & modes, p.initialSettings().c_lflag & modes);
    EXPECT_EQ(readFile(f / "out/A.TXT"), "before");
  }
}

TEST(Terminal, OnlyTextAndColourFromTheArchiveReachIt) {
  // A Windows program draws on a console, which wine renders with sequences
  // of its own (windows_console_test.cpp).
  if (programsAreWindows()) GTEST_SKIP() << "this system's terminal; Windows has a console of its own";
  const std::string note =
      "Hello \x1b[31mred\x1b[0m.\x1b]0;TITLE\x07\x1b[2J\x1b]52;c;SGVsbG8=\x07\x1b[6n\x01\x7f" "End.";
  const std::string shownNote = "Hello \x1b[31mred\x1b[0m.End.";
  SfxFixture f(writeArchive({storedMember("\x1b[2JA.TXT", bytesOfText("a"))}, {{kRecordNote, 0, bytesOfText(note)}}));
  {
    // The program: text and colour pass, the rest is dropped; redirected,
    // the output is every byte it prints.
    const std::vector<std::string> argv{f / "TEST.EXE", "/N", "/W", "out"};
    TerminalProcess p(argv, f.path());
    EXPECT_EQ(p.wait(), 0) << p.shown();
    EXPECT_NE(p.shown().find(shownNote), std::string::npos) << testing::PrintToString(p.shown());
    // No file may be named so; the name is still shown, as text: its ESC is
    // shown, not obeyed.
    EXPECT_NE(p.shown().find("Could not open out\\\\x1B[2JA.TXT\r\n"), std::string::npos)
        << testing::PrintToString(p.shown());
    for (const char* dropped : {"\x1b]", "TITLE", "\x1b[2J", "\x1b[6n", "\x01", "\x7f"}) {
      EXPECT_EQ(p.shown().find(dropped), std::string::npos) << testing::PrintToString(dropped);
    }
    const ProcessResult piped = runProcess(argv, f.path(), "", true);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_NE(piped.out.find(note), std::string::npos) << testing::PrintToString(piped.out);
    EXPECT_NE(piped.out.find("Could not open out\\\x1b[2JA.TXT\r\n"), std::string::npos);
  }
  {
    // The tool shows every control byte as text, on a terminal or not.
    const std::vector<std::string> argv{SFXTOOL_BIN, "extract", f / "TEST.EXE", "-d", "out", "--overwrite"};
    const std::string shown =
        "Hello \\x1B[31mred\\x1B[0m.\\x1B]0;TITLE\\x07\\x1B[2J\\x1B]52;c;SGVsbG8=\\x07\\x1B[6n\\x01\\x7FEnd.\n";
    TerminalProcess p(argv, f.path());
    EXPECT_EQ(p.wait(), 7) << p.shown();
    EXPECT_NE(p.shown().find("\\x1B[2JA.TXT"), std::string::npos) << testing::PrintToString(p.shown());
    for (const char* raw : {"\x1b", "\x01", "\x07", "\x7f"}) {
      EXPECT_EQ(p.shown().find(raw), std::string::npos) << testing::PrintToString(raw);
    }
    const ProcessResult piped = runProcess(argv, f.path(), "", true);
    EXPECT_EQ(piped.exitCode, 7);
    EXPECT_EQ(piped.out, shown);
    EXPECT_EQ(piped.err, "sfxtool: member \\x1B[2JA.TXT not written: its name holds a control character\n");
  }
}

TEST(Terminal, ANoteLeftOpenHidesNeitherTheQuestionNorWhatFollows) {
  if (programsAreWindows()) GTEST_SKIP() << "this system's terminal; Windows has a console of its own";
  // A note that asks a question of its own, then leaves hidden, blinking
  // red text set and a window title open, so that a terminal would show
  // nothing of what follows.
  const std::string note = "Overwrite? [Y/N]: \x1b[8m\x1b[5;31mx\x1b]0;";
  SfxFixture f(writeArchive({storedMember("IMPORT.DOC", bytesOfText("new"))}, {{kRecordNote, 0, bytesOfText(note)}}));
  ::mkdir((f / "out").c_str(), 0777);
  writeFile(f / "out/IMPORT.DOC", "old");
  TerminalProcess p({f / "TEST.EXE", "/N", "out"}, f.path());
  const std::string question = "\x1b[0m\r\nout\\IMPORT.DOC exists.  Overwrite it? [Y/N]:";
  ASSERT_TRUE(p.awaitText(question)) << testing::PrintToString(p.shown());
  ASSERT_TRUE(p.awaitKeyRead());
  p.type("n");
  EXPECT_EQ(p.wait(), 0) << p.shown();
  // The note's red stays, reset at its end; hidden, blinking and the title
  // never reach the terminal; the question and the echo of the key do.
  EXPECT_EQ(p.shown(), "Overwrite? [Y/N]: \x1b[31mx" + question + "n\r\n") << testing::PrintToString(p.shown());
  EXPECT_EQ(readFile(f / "out/IMPORT.DOC"), "old");
}

TEST(Terminal, CreateShowsItsProgressThereAndNowhereElse) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(dir / name, std::string(3000, name[0]));
  const std::vector<std::string> argv{SFXTOOL_BIN, "create", "OUT.EXE", "a.txt", "b.txt", "c.txt"};
  TerminalProcess p(argv, dir.path());
  EXPECT_EQ(p.wait(), 0) << p.shown();
  // Members and bytes done of the total, drawn over in one line, which is
  // cleared at the end.
  EXPECT_NE(p.shown().find("\rpacked 0 of 3 members, 0 bytes of 9000 bytes\x1B[K"), std::string::npos)
      << testing::PrintToString(p.shown());
  EXPECT_NE(p.shown().find("\rpacked 3 of 3 members, 9000 bytes of 9000 bytes\x1B[K\r\x1B[K"), std::string::npos)
      << testing::PrintToString(p.shown());
  TerminalProcess quiet({SFXTOOL_BIN, "create", "OUT.EXE", "a.txt", "-q"}, dir.path());
  EXPECT_EQ(quiet.wait(), 0);
  EXPECT_EQ(quiet.shown(), "");
  // Not on a terminal: nothing.
  const ProcessResult piped = runProcess(argv, dir.path(), "", true);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out + piped.err, "");
}

// A single large member is counted as it is packed, not only once it is,
// in KiB and MiB of 1,024 and 1,048,576 bytes.
TEST(Terminal, ASingleLargeMemberShowsProgressWithinIt) {
  TempDir dir;
  std::string text;
  for (unsigned n = 0; text.size() < (3u << 20); ++n) {
    text += "line " + std::to_string(n * 7919 % 100003) + " of many\n";
  }
  text.resize(3u << 20);
  writeFile(dir / "big.txt", text);
  TerminalProcess p({SFXTOOL_BIN, "create", "OUT.EXE", "big.txt"}, dir.path());
  EXPECT_EQ(p.wait(), 0) << p.shown();
  const std::string shown = p.shown();
  EXPECT_NE(shown.find("\rpacked 0 of 1 member, 0 bytes of 3.0 MiB\x1B[K"), std::string::npos)
      << testing::PrintToString(shown);
  EXPECT_NE(shown.find("\rpacked 1 of 1 member, 3.0 MiB of 3.0 MiB\x1B[K\r\x1B[K"), std::string::npos)
      << testing::PrintToString(shown);
  // Between the two, counts of the member on its way, each larger than the
  // one before.
  std::vector<double> counts;
  const std::string head = "\rpacked 0 of 1 member, ";
  for (std::size_t at = shown.find(head); at != std::string::npos; at = shown.find(head, at + 1)) {
    const std::size_t from = at + head.size();
    const std::string amount = shown.substr(from, shown.find(" of ", from) - from);
    if (amount == "0 bytes") continue;
    const double value = std::stod(amount);
    counts.push_back(amount.find("MiB") != std::string::npos ? value * 1024 : value);
  }
  ASSERT_FALSE(counts.empty()) << testing::PrintToString(shown);
  for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_LT(counts[i - 1], counts[i]) << i;
  EXPECT_LE(counts.back(), 3 * 1024.0);
}
TEST(Terminal, CreateShowsNamesFromDiskAsText) {
  if (programsAreWindows()) GTEST_SKIP() << "names with control bytes are this system's; Windows has none";
  // A file whose name retitles the window and clears the screen, one whose
  // name ends its own line, and a link that would clear it too.
  ToolWorkspace w;
  w.file("in/\x1b]0;OWNED\x07\x1b[2J evil.txt", "e");
  w.file("in/a\r\nb.txt", "a");
  ASSERT_EQ(::symlink("evil", (w / "in/\x1b[2Jlink").c_str()), 0);
  const std::string evil = "in/\\x1B]0;OWNED\\x07\\x1B[2J evil.txt";
  const std::string lineEnd = "in/a\\x0D\\x0Ab.txt";
  const std::string link = "in/\\x1B[2Jlink";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // Refused for the old program alone: the names are no 8.3 names.
      {{"create", "A.ARC", "in", "--bare", "--dos"}, 2, {"not 8.3 names", "  " + evil + "\n", "  " + lineEnd + "\n"}},
      // Named short, each told with its name on disk.
      {{"create", "A.ARC", "in", "--bare", "--short-names", "-v"},
       0,
       {"  " + link + "\n", evil + " -> ", lineEnd + " -> "}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{sfxtoolProgram()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(shown(c.args));
    TerminalProcess p(argv, w.path());
    EXPECT_EQ(p.wait(), c.exitCode) << p.shown();
    const ProcessResult piped = runProcess(argv, w.path(), "", true);
    EXPECT_EQ(piped.exitCode, c.exitCode);
    // The same on a terminal and off it: every control byte shown as text.
    for (const std::string& text : {p.shown(), piped.out + piped.err}) {
      for (const std::string& part : c.shown) {
        EXPECT_NE(text.find(part), std::string::npos) << testing::PrintToString(part) << " in "
                                                      << testing::PrintToString(text);
      }
      // (The progress line on the terminal is drawn with CR and ESC [K.)
      for (const char* raw : {"\x1b]", "\x07", "\x1b[2J", "\r\n"}) {
        EXPECT_EQ(text.find(raw), std::string::npos) << testing::PrintToString(raw) << " in "
                                                     << testing::PrintToString(text);
      }
    }
  }
}

}  // namespace
}  // namespace sfx::test
