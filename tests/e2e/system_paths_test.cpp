// Paths in the system's own form go to the system as they stand: a '\' in
// the program's own path, in the tool's FILE or in its DIR is a character
// of a name, not a separator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/sfx_helpers.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

ProcessResult sfxtool(const std::vector<std::string>& arguments, const std::string& cwd) {
  std::vector<std::string> argv{SFXTOOL_BIN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProcess(argv, cwd, "", true);
}

TEST(SystemPaths, ProgramInAFolderWithABackslashInItsName) {
  if (programsAreWindows()) GTEST_SKIP() << "a Windows name cannot hold a backslash";
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "d\\x").c_str(), 0777), 0);
  const std::string exe =
      writeSelfExtractor(dir / "d\\x/S.EXE", writeArchive({storedMember("A.TXT", bytesOfText("a"))}), "S.EXE");
  ProcessResult r = runProcess({exe, "out"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, goodLine("out\\A.TXT"));
  EXPECT_EQ(readFile(dir / "out/A.TXT"), "a");
}

TEST(SystemPaths, ToolFileAndFolderWithABackslashInTheirNames) {
  TempDir dir;
  writeSelfExtractor(dir / "we\\ird.exe", writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  ProcessResult list = sfxtool({"list", "we\\ird.exe"}, dir.path());
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("A.TXT"), std::string::npos);
  EXPECT_EQ(sfxtool({"test", "we\\ird.exe"}, dir.path()).exitCode, 0);

  ProcessResult extract = sfxtool({"extract", "we\\ird.exe", "-d", "o\\ut"}, dir.path());
  EXPECT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_EQ(readFile(dir / "o\\ut/A.TXT"), "a");
  EXPECT_FALSE(fileExists(dir / "o/ut/A.TXT"));
}

// A word that begins with '/' and whose first component names an existing
// folder is a destination on Linux, where paths are written so; on Windows
// it is options, as a word beginning with '/' always is there (under wine,
// "/tmp" names an existing folder of the current drive too).
TEST(SystemPaths, AnAbsoluteSlashPathIsADestinationOnLinuxOnly) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  const ProcessResult r = f.run({f / "out"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  if (programsAreWindows()) {
    EXPECT_EQ(r.out, goodLine("A.TXT"));
    EXPECT_EQ(readFile(f / "A.TXT"), "a");
    EXPECT_FALSE(fileExists(f / "out"));
  } else {
    std::string shown = f / "out/A.TXT";
    for (char& c : shown) c = c == '/' ? '\\' : c;
    EXPECT_EQ(r.out, goodLine(shown));
    EXPECT_EQ(readFile(f / "out/A.TXT"), "a");
  }
}

}  // namespace
}  // namespace sfx::test
