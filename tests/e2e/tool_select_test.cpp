// Choosing members in sfxtool list, test and extract, run as processes:
// MEMBER patterns that take a whole folder, -x that leaves members out,
// test -q and test --json. Exact standard output, standard error and exit
// code.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"
#include "support/trailer_records.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;
using Tree = std::map<std::string, std::string>;

// TOP.TXT, GIT\A.TXT, GIT\SUB\B.TXT, GIT\SUB\DEEP\C.GZ and OTHER\GIT, the
// third one damaged.
std::string gitArchive() {
  // Members are numbered from 1 in the folder() calls, in the order of this list: 2 is A.TXT, 3 is
  // B.TXT, 4 is C.GZ and 5 is the file named GIT. TOP.TXT gets no folder and so lies at the top. A
  // member inserted or moved here shifts those numbers.
  std::vector<MemberSpec> members{storedMember("TOP.TXT", bytesOfText("t")), storedMember("A.TXT", bytesOfText("a")),
                                  storedMember("B.TXT", bytesOfText("bb")), storedMember("C.GZ", bytesOfText("ccc")),
                                  storedMember("GIT", bytesOfText("g"))};
  // Index 2 counts from 0, so this is B.TXT, the member that folder(3, ...) puts in GIT\SUB\. XOR
  // with a value other than zero changes the stored check value whatever it was, while the data
  // stays intact.
  members[2].crc ^= 0x1111;
  return stringOf(writeArchive(members, {folder(2, "GIT\\"), folder(3, "GIT\\SUB\\"), folder(4, "GIT\\SUB\\DEEP\\"),
                                         folder(5, "OTHER\\")}));
}

TEST(ToolSelect, AFolderPatternTakesItsWholeSubtree) {
  ToolWorkspace w;
  writeFile(w / "G.ARC", gitArchive());
  struct Case {
    std::vector<std::string> selection;
    int exitCode;
    std::string err;
    Tree tree;
  };
  const Tree a{{"GIT/A.TXT", "a"}};
  const Tree c{{"GIT/SUB/DEEP/C.GZ", "ccc"}};
  const Tree all{{"GIT/A.TXT", "a"}, {"GIT/SUB/DEEP/C.GZ", "ccc"}};
  const std::string damaged = "sfxtool: x/GIT/SUB/B.TXT: CRC mismatch, file damaged; not written\n";
  // Exit code 1 goes with a selection that takes the damaged B.TXT, and 0 with one that passes it
  // by: leaving it out with -x also turns the 1 into a 0. A MEMBER that matches nothing gives 2,
  // even beside a damaged file, and what the other patterns take is still written. A -x that
  // matches nothing only warns.
  const Case cases[] = {
      {{"GIT/"}, 1, damaged, all},
      {{"git/**"}, 1, damaged, all},
      {{"\\git\\"}, 1, damaged, all},
      // '*' keeps to one folder; "**/" takes any folders, none among them.
      {{"git/*"}, 0, "", a},
      {{"git/**/*.gz"}, 0, "", c},
      {{"GIT/**/A.TXT"}, 0, "", a},
      {{"**/c.gz"}, 0, "", c},
      // A name alone is a name in any folder, never a folder.
      {{"git"}, 0, "", Tree{{"OTHER/GIT", "g"}}},
      // -x leaves out, in any case, whatever MEMBER takes.
      {{"git/", "-x", "git/sub/"}, 0, "", a},
      {{"-x", "*.TXT", "-x", "git", "--exclude=*.gz"}, 0, "", Tree{}},
      {{"git/", "-x", "B.TXT", "-x", "*.zip"}, 0, "sfxtool: warning: no member matches -x *.zip\n", all},
      {{"git/*/", "nothing/"}, 2, damaged + "sfxtool: no member matches nothing/\n", c},
  };
  for (const Case& k : cases) {
    // With -q nothing is expected on standard output, so whatever a case has to tell must come on
    // standard error.
    std::vector<std::string> args{"extract", "G.ARC", "-d", "x", "-q"};
    args.insert(args.end(), k.selection.begin(), k.selection.end());
    const ProcessResult r = w.tool(args);
    EXPECT_EQ(r.exitCode, k.exitCode) << shown(args);
    EXPECT_EQ(r.out, "") << shown(args);
    EXPECT_EQ(r.err, k.err) << shown(args);
    // A selection that leaves every member out may make no folder x at all, so a missing folder
    // counts as an empty tree.
    EXPECT_EQ(std::filesystem::exists(w / "x") ? listTree(w / "x") : Tree{}, k.tree) << shown(args);
    // The cases share one workspace. Files left in x by one case would show up in the next one's
    // tree and stand in the way of its extraction.
    std::filesystem::remove_all(w / "x");
  }
}

TEST(ToolSelect, ListAndTestTakeTheSamePatterns) {
  ToolWorkspace w;
  writeFile(w / "G.ARC", gitArchive());
  const std::string head =
      "G.ARC: bare archive, archive at offset 0\n\n"
      "Name          Method        Packed    Unpacked  Ratio  Date        Time      CRC   Path\n"
      "------------  --------  ----------  ----------  -----  ----------  --------  ----  ----\n";
  const std::string rule =
      "------------  --------  ----------  ----------  -----  ----------  --------  ----  ----\n";
  // The row is given only up to the CRC column, whose value storedMember works out. The list is
  // therefore compared in two parts: the head with this beginning of the row, then the end of the
  // row with the totals.
  const std::string rowA = "A.TXT         2 stored           1           1   100%  1980-00-00  00:00:00  ";
  const ProcessResult listed = w.tool({"list", "G.ARC", "git/*"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out.substr(0, head.size() + rowA.size()), head + rowA);
  EXPECT_NE(listed.out.find("GIT\\\n" + rule + "1 member                         1           1   100%\n"), std::string::npos)
      << listed.out;

  // The outcome starts two blanks after the names' column. GIT\SUB\DEEP\C.GZ, at 17 characters, is
  // the widest name, so this 13-character one is followed by 6 blanks.
  const std::string badB = "GIT\\SUB\\B.TXT      CRC mismatch\n";
  // In the run with -q, C.GZ still sets the width of the column although its own line is not
  // printed. The JSON index is the member's place in the archive, counted from 1, not its place in
  // the selection: git/sub/ gives 3 and 4. A pattern that matches nothing still yields a complete
  // table or JSON object, with zero counts, beside exit code 2.
  const ToolCase cases[] = {
      {{"list", "G.ARC", "nothing", "-x", "*.zip"}, 2, head + rule + "0 members                        0           0      -\n",
       "sfxtool: no member matches nothing\nsfxtool: warning: no member matches -x *.zip\n"},
      {{"test", "G.ARC", "git/"}, 1,
       "GIT\\A.TXT          OK\n" + badB + "GIT\\SUB\\DEEP\\C.GZ  OK\nTested 3 members: 2 OK, 1 CRC mismatch.\n", ""},
      // The names' column is as wide as the widest name chosen.
      {{"test", "G.ARC", "git/*"}, 0, "GIT\\A.TXT     OK\nTested 1 member: 1 OK.\n", ""},
      // Quiet: the problems and the summary only.
      {{"test", "-q", "G.ARC"}, 1, "GIT\\SUB\\B.TXT      CRC mismatch\nTested 5 members: 4 OK, 1 CRC mismatch.\n", ""},
      {{"test", "--quiet", "G.ARC", "-x", "b.txt"}, 0, "Tested 4 members: 4 OK.\n", ""},
      {{"test", "G.ARC", "--json", "git/sub/"}, 1,
       "{\n"
       "  \"file\": \"G.ARC\",\n"
       "  \"members\": [\n"
       "    {\"index\": 3, \"name\": \"B.TXT\", \"path\": \"GIT\\\\SUB\\\\\", \"longPath\": null, "
       "\"outcome\": \"crc-mismatch\", \"detail\": \"CRC mismatch\"},\n"
       "    {\"index\": 4, \"name\": \"C.GZ\", \"path\": \"GIT\\\\SUB\\\\DEEP\\\\\", \"longPath\": null, "
       "\"outcome\": \"ok\", \"detail\": \"OK\"}\n"
       "  ],\n"
       "  \"summary\": {\"members\": 2, \"ok\": 1, \"crcMismatch\": 1, \"notChecked\": 0, \"errors\": 0},\n"
       "  \"archiveDigest\": null,\n"
       "  \"damaged\": false\n"
       "}\n",
       ""},
      {{"test", "G.ARC", "--json", "none"}, 2,
       "{\n  \"file\": \"G.ARC\",\n  \"members\": [],\n"
       "  \"summary\": {\"members\": 0, \"ok\": 0, \"crcMismatch\": 0, \"notChecked\": 0, \"errors\": 0},\n"
       "  \"archiveDigest\": null,\n  \"damaged\": false\n}\n",
       "sfxtool: no member matches none\n"},
  };
  expectToolCases(w, cases);
}

}  // namespace
}  // namespace sfx::test
