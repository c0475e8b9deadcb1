// A file that appears at a member's name while the member is decoded: the
// program and the tool's extract, in-process over the real platform layer,
// with the file made at the member's first write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "platform/host_platform.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/inspect/extraction.h"
#include "unit/in_process_run.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

const std::string kFullBar = std::string(" ") + std::string(10, '\xB0') + std::string(10, '\b') +
                             std::string(10, '\xDB') + std::string(10, '\b');

std::vector<std::uint8_t> twoMembers() {
  return writeArchive({storedMember("A.TXT", {'n', 'e', 'w'}), storedMember("B.TXT", {'b'})});
}

// Makes out/A.TXT, holding "theirs", just before the first member's first
// write.
void appearAtFirstWrite(FaultInjectingPlatform& p, const std::string& out) {
  p.beforeNth(FaultKind::Write, 1, [out] { writeFile(out + "/A.TXT", "theirs"); });
}

TEST(AppearingFile, TheProgramAsksOnceTheMemberIsCompleteAndKeepsItOnNo) {
  struct Case {
    const char* flag;  // "" or "/W"
    const char* key;
    bool named;        // every file under a temporary name
    const char* kept;  // what A.TXT holds after the run
  };
  const Case cases[] = {
      {"", "n", false, "theirs"}, {"", "y", false, "new"}, {"/W", "", false, "new"},
      {"", "n", true, "theirs"},  {"", "y", true, "new"},  {"/W", "", true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " key " + c.key + (c.named ? " named" : " unnamed"));
    TempDir dir;
    writeArchiveFile(dir / "a.exe", twoMembers());
    ::mkdir((dir / "out").c_str(), 0777);
    const std::string out = dir / "out";
    std::vector<std::string> arguments{out};
    if (c.flag[0] != '\0') arguments.insert(arguments.begin(), c.flag);
    const InProcessResult r = runInProcess(
        dir / "a.exe", arguments, c.key, [&](FaultInjectingPlatform& p) { appearAtFirstWrite(p, out); }, !c.named);
    EXPECT_EQ(r.exitCode, 0);
    // The program shows the destination as a word of its command tail.
    std::string shown = out;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    const std::string a = shown + "\\A.TXT";
    const std::string b = "Expanding " + shown + "\\B.TXT" + kFullBar + "Finished. \r\n";
    std::string expected;
    if (c.flag[0] != '\0') {
      // /W replaces it as any file: the console is an ordinary run's.
      expected = "Expanding " + a + kFullBar + "Finished. \r\n" + b;
    } else {
      expected = "Expanding " + a + kFullBar + "\r\n" + a + " exists.  Overwrite it? [Y/N]:" + c.key + "\r\n" +
                 (c.key[0] == 'y' ? "Finished. \r\n" : "") + b;
    }
    EXPECT_EQ(r.console, expected);
    // Nothing else is left in the folder, not even a temporary name.
    EXPECT_EQ(listTree(out), (std::map<std::string, std::string>{{"A.TXT", c.kept}, {"B.TXT", "b"}}));
  }
}

struct ToolResult {
  int exitCode;
  std::string out;
  std::string err;
};

// sfxtool extract FILE -d DIR with `overwrite`, in this process; `answer`
// answers every question.
ToolResult extractInProcess(const std::string& file, const std::string& dir, tool::Overwrite overwrite,
                            tool::Answer answer, bool named) {
  tool::InspectArgs args;
  args.file = file;
  args.dir = dir;
  args.overwrite = overwrite;
  PosixPlatformOptions options;
  options.consoleOut = -1;
  options.consoleIn = -1;
  options.unnamedOutputs = !named;
  PosixPlatform platform(options);
  FaultInjectingPlatform faulty(platform);
  appearAtFirstWrite(faulty, dir);
  std::ostringstream out, err;
  const int code = tool::extractArchive(
      faulty, args, out, err, [](const std::uint8_t*, std::size_t) { return false; },
      [&](const std::string& shown) {
        err << "asked " << shown << "\n";
        return answer;
      });
  return {code, out.str(), err.str()};
}

TEST(AppearingFile, ExtractKeepsItUnderNeverAndAsksOtherwise) {
  struct Case {
    tool::Overwrite overwrite;
    tool::Answer answer;
    bool named;
    const char* kept;
    const char* line;  // what extract says of A.TXT, behind the line that began it
    bool asked;
  };
  using tool::Answer;
  using tool::Overwrite;
  const Case cases[] = {
      {Overwrite::Never, Answer::Yes, false, "theirs", "Kept %, which appeared while it was expanded\n", false},
      {Overwrite::Never, Answer::Yes, true, "theirs", "Kept %, which appeared while it was expanded\n", false},
      {Overwrite::Ask, Answer::No, false, "theirs", "Kept %, which appeared while it was expanded\n", true},
      {Overwrite::Ask, Answer::Yes, false, "new", "Replaced %, which appeared while it was expanded\n", true},
      {Overwrite::Always, Answer::No, true, "new", "Replaced %, which appeared while it was expanded\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + std::string(c.named ? " named" : " unnamed") + (c.asked ? " asked" : ""));
    TempDir dir;
    const std::vector<std::uint8_t> archive = twoMembers();
    writeFile(dir / "a.arc", std::string(archive.begin(), archive.end()));
    ::mkdir((dir / "out").c_str(), 0777);
    const std::string out = dir / "out";
    const ToolResult r = extractInProcess(dir / "a.arc", out, c.overwrite, c.answer, c.named);
    EXPECT_EQ(r.exitCode, 0);
    const std::string a = out + "/A.TXT";
    std::string said = c.line;
    said.replace(said.find('%'), 1, a);
    EXPECT_EQ(r.out, "Expanding " + a + "\n" + said + "Expanding " + out + "/B.TXT Finished.\n");
    EXPECT_EQ(r.err, c.asked ? "asked " + a + "\n" : "");
    EXPECT_EQ(listTree(out), (std::map<std::string, std::string>{{"A.TXT", c.kept}, {"B.TXT", "b"}}));
  }
}

}  // namespace
}  // namespace sfx::test
