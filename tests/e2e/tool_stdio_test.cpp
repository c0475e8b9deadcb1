// "-" for standard input and output, run as processes: list, test and
// extract read the file from a pipe, create writes it to standard output.
// Exact standard output, standard error and exit code.
#include <gtest/gtest.h>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;
using Tree = std::map<std::string, std::string>;

// Replaces every "F.ARC" in `text` by "-", as the tool names standard input.
std::string fromStandardInput(std::string text) {
  for (std::size_t at; (at = text.find("F.ARC")) != std::string::npos;) text.replace(at, 5, "-");
  return text;
}

TEST(ToolStdio, ListTestAndExtractReadAPipeAsTheyReadTheFile) {
  ToolWorkspace w;
  std::vector<tool::MemberSpec> members{storedMember("A.TXT", bytesOfText("first\n")),
                                        storedMember("B.TXT", bytesOfText("second\n"))};
  members[1].crc ^= 0x4242;
  const std::string archive = stringOf(writeArchive(
      members, {TrailerSpec{kRecordNote, 0, bytesOfText("Hello")}, TrailerSpec{kRecordPath, 2, bytesOfText("SUB\\")}}));
  writeFile(w / "F.ARC", archive);
  const std::vector<std::vector<std::string>> commands = {
      {"list", "F.ARC"},          {"list", "F.ARC", "--json", "sub/"}, {"test", "F.ARC"},
      {"test", "F.ARC", "--json"}, {"extract", "F.ARC", "-d", "x"},     {"extract", "-c", "F.ARC", "a.txt"},
  };
  for (const std::vector<std::string>& fromFile : commands) {
    const ProcessResult expected = w.tool(fromFile);
    std::vector<std::string> fromPipe = fromFile;
    for (std::string& a : fromPipe) a = fromStandardInput(a);
    // The second extraction finds the files there: standard input, which
    // holds the file, cannot answer, and what is in the way is kept.
    const ProcessResult r = w.tool(fromPipe, archive);
    EXPECT_EQ(r.exitCode, expected.exitCode) << shown(fromPipe);
    if (fromFile[0] == "extract" && fromFile[2] == "-d") {
      EXPECT_EQ(r.out, "Hello\nKept x/A.TXT, which exists\nExpanding x/SUB/B.TXT failed.\n");
    } else {
      EXPECT_EQ(r.out, fromStandardInput(expected.out)) << shown(fromPipe);
    }
    EXPECT_EQ(r.err, fromStandardInput(expected.err)) << shown(fromPipe);
  }
  EXPECT_EQ(listTree(w / "x"), (Tree{{"A.TXT", "first\n"}}));

  const ToolCase cases[] = {
      {{"list", "-"}, 2, "", "sfxtool: - is empty\n"},
      {{"test", "--", "-"}, 2, "", "sfxtool: - is empty\n"},
  };
  for (const ToolCase& c : cases) {
    const ProcessResult r = w.tool(c.args, "");
    EXPECT_EQ(r.exitCode, c.exitCode) << shown(c.args);
    EXPECT_EQ(r.err, c.err) << shown(c.args);
  }
  // Nothing is left behind: the copy of standard input has no name.
  EXPECT_EQ(listTree(w.path()).size(), 2u);
}

TEST(ToolStdio, CreateWritesTheFileToStandardOutput) {
  ToolWorkspace w;
  w.file("in/a.txt", "alpha");
  w.file("in/sub/b.txt", std::string(3000, 'b'));
  struct Case {
    std::vector<std::string> options;
    std::string err;  // of the run to standard output
  };
  const Case cases[] = {
      {{"--bare"}, ""},
      {{"--name", "GO.EXE"}, ""},
      // What -v tells goes to standard error, beside the file's bytes.
      {{"--bare", "-v", "--method", "2"},
       "image: none (--bare)\nA.TXT         2 stored           5 ->          5  100%\n"
       "SUB\\B.TXT     2 stored        3000 ->       3000  100%\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> toFile{"create", "OUT.EXE", "in", "--keep-folders"};
    toFile.insert(toFile.end(), c.options.begin(), c.options.end());
    std::vector<std::string> toPipe = toFile;
    toPipe[1] = "-";
    ASSERT_EQ(w.tool(toFile).exitCode, 0) << shown(toFile);
    const ProcessResult r = w.tool(toPipe);
    EXPECT_EQ(r.exitCode, 0) << shown(toPipe);
    EXPECT_EQ(r.err, c.err) << shown(toPipe);
    EXPECT_EQ(r.out, readFile(w / "OUT.EXE")) << shown(toPipe);
    EXPECT_FALSE(fileExists(w / "-")) << shown(toPipe);
  }
  // Without --name, the file knows itself as SFX.EXE.
  const ProcessResult made = w.tool({"create", "-", "in"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const ProcessResult listed = w.tool({"list", "-"}, made.out);
  EXPECT_EQ(listed.out.rfind("-: self-extracting file SFX.EXE, archive at offset ", 0), 0u) << listed.out;
}

}  // namespace
}  // namespace sfx::test
