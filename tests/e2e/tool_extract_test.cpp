// sfxtool extract run as a process: outcomes a script can trust, the
// question before a file is replaced, members chosen by name or pattern,
// and bytes to standard output. Exact standard output, standard error and
// exit code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "archive/layout.h"
#include "e2e/pieces_archive.h"
#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"
#include "support/trailer_records.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;
using tool::writeArchive;
using Tree = std::map<std::string, std::string>;


// A.TXT, B.TXT, SUB\C.TXT and DEEP\D.TXT, a note for the archive and one
// for C.TXT.
std::vector<std::uint8_t> fourMembers() {
  // The records count members from 1, and 0 stands for the archive itself: note(3) and folder(3)
  // belong to C.TXT, folder(4) to D.TXT.
  return writeArchive({storedMember("A.TXT", bytesOfText("aaa")), storedMember("B.TXT", bytesOfText("bb")),
                       storedMember("C.TXT", bytesOfText("c")), storedMember("D.TXT", bytesOfText("dddd"))},
                      {note(0, "Hello.\r\nSecond line."), note(3, "About C"), folder(3, "SUB\\"),
                       folder(4, "\\DEEP\\")});
}

// Names that Windows keeps for a device or would store under another name
// are not written there, and the tool says why; elsewhere they are plain
// files.
TEST(ToolExtract, NamesWindowsWouldNotStoreAreToldWhy) {
  ToolWorkspace w;
  // Record 4 gives M.TXT a folder with a device's name, which a check of the member's name alone
  // would miss.
  writeFile(w / "F.ARC", stringOf(writeArchive({storedMember("CON", bytesOfText("1")),
                                                storedMember("nul.txt", bytesOfText("2")),
                                                storedMember("TRAIL.", bytesOfText("3")),
                                                storedMember("M.TXT", bytesOfText("4")),
                                                storedMember("OK.TXT", bytesOfText("5"))},
                                               {folder(4, "com1\\")})));
  const ProcessResult r = w.tool({"extract", "F.ARC", "-d", "out", "--paths", "-q"});
  if (!programsAreWindows()) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(listTree(w / "out").size(), 5u);
    return;
  }
  // One member not written is enough for exit code 7, though OK.TXT is expanded. The message tells
  // the device in capitals and without the extension: NUL for nul.txt.
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.err,
            "sfxtool: cannot create out/CON: Windows keeps the name CON for a device\n"
            "sfxtool: cannot create out/nul.txt: Windows keeps the name NUL for a device\n"
            "sfxtool: cannot create out/TRAIL.: Windows would drop the dot or blank at the end of a name\n"
            "sfxtool: cannot create out/com1/M.TXT: Windows keeps the name COM1 for a device\n");
  EXPECT_EQ(listTree(w / "out"), (Tree{{"OK.TXT", "5"}}));
}

TEST(ToolExtract, EveryMemberThatCannotBeWrittenIsAFailureAndTheRestAreExpanded) {
  ToolWorkspace w;
  writeFile(w / "F.ARC", stringOf(fourMembers()));
  // Folders stand where A.TXT and the folder SUB are to go: neither can be
  // made, whoever runs the test.
  w.folder("out/A.TXT");
  // A plain file under the name SUB keeps the folder from being made, so C.TXT fails because of
  // its folder, where A.TXT fails because of its own name. Permission bits would not do here, as
  // root passes over them.
  w.file("out/SUB", "a file in the way");
  // The note is stored with CR LF and without a line end at its close; the tool prints LF and adds
  // the last one.
  const std::string notes = "Hello.\nSecond line.\n";
  // The cases share the folder out and run in this order. The first leaves B.TXT and D.TXT behind,
  // so the second needs -o, or it would ask about them. The note About C is shown although C.TXT
  // itself cannot be written.
  const ToolCase cases[] = {
      {{"extract", "F.ARC", "-d", "out", "--paths"}, 7,
       notes + "Expanding out/B.TXT Finished.\nAbout C\nExpanding out/DEEP/D.TXT Finished.\n",
       "sfxtool: cannot create out/A.TXT: access denied, or something that is not a plain file or folder stands "
       "in the way\n"
       "sfxtool: cannot create out/SUB/C.TXT: access denied, or something that is not a plain file or folder "
       "stands in the way\n"},
      // Quiet: no progress and no notes, the same problems.
      {{"extract", "F.ARC", "-d", "out", "--paths", "-q", "-o"}, 7, "",
       "sfxtool: cannot create out/A.TXT: access denied, or something that is not a plain file or folder stands "
       "in the way\n"
       "sfxtool: cannot create out/SUB/C.TXT: access denied, or something that is not a plain file or folder "
       "stands in the way\n"},
  };
  expectToolCases(w, cases);
  EXPECT_EQ(readFile(w / "out/B.TXT"), "bb");
  EXPECT_EQ(readFile(w / "out/DEEP/D.TXT"), "dddd");
  EXPECT_EQ(readFile(w / "out/SUB"), "a file in the way");
}

// The folders stored for the members are kept, as other extractors keep
// them; -j puts every member straight into DIR, where two of one name meet.
TEST(ToolExtract, StoredFoldersAreKeptUnlessJunked) {
  ToolWorkspace w;
  // Member 1 has no folder record and goes into DIR itself. The two A.TXT hold different bytes, so
  // the tree shows which of them was kept.
  writeFile(w / "F.ARC", stringOf(writeArchive({storedMember("A.TXT", bytesOfText("top")),
                                                storedMember("A.TXT", bytesOfText("below")),
                                                storedMember("B.TXT", bytesOfText("deep"))},
                                               {folder(2, "SUB\\"), folder(3, "SUB\\DEEPER\\")})));
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string out, err;
    Tree tree;
  };
  const Tree kept{{"A.TXT", "top"}, {"SUB/A.TXT", "below"}, {"SUB/DEEPER/B.TXT", "deep"}};
  const std::string keptOut =
      "Expanding x/A.TXT Finished.\nExpanding x/SUB/A.TXT Finished.\nExpanding x/SUB/DEEPER/B.TXT Finished.\n";
  // With -j the second A.TXT meets the first, which the same run has just written: y replaces top
  // with below, and -n keeps top without a question.
  const Case cases[] = {
      {{}, "", keptOut, "", kept},
      {{"--paths"}, "", keptOut, "", kept},
      {{"-j"}, "y\n", "Expanding x/A.TXT Finished.\nExpanding x/A.TXT Finished.\nExpanding x/B.TXT Finished.\n",
       "replace x/A.TXT? [y]es, [n]o, [A]ll, [N]one: ", Tree{{"A.TXT", "below"}, {"B.TXT", "deep"}}},
      {{"--junk-paths", "-n"}, "", "Expanding x/A.TXT Finished.\nKept x/A.TXT, which exists\nExpanding x/B.TXT Finished.\n",
       "", Tree{{"A.TXT", "top"}, {"B.TXT", "deep"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"extract", "F.ARC", "-d", "x"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = w.tool(args, c.input);
    EXPECT_EQ(r.exitCode, 0) << shown(args);
    EXPECT_EQ(r.out, c.out) << shown(args);
    EXPECT_EQ(r.err, c.err) << shown(args);
    EXPECT_EQ(listTree(w / "x"), c.tree) << shown(args);
    // Files left over would make the next case ask questions that its row does not expect.
    std::filesystem::remove_all(w / "x");
  }
}

TEST(ToolExtract, TheQuestionOffersYesNoAllAndNone) {
  ToolWorkspace w;
  writeFile(w / "T.ARC",
            stringOf(writeArchive({storedMember("A.TXT", bytesOfText("new a")), storedMember("B.TXT", bytesOfText("new b"))})));
  // The question ends without a line break, and answers read from standard input are not echoed,
  // so two questions in a row stand on one line of standard error.
  const std::string askA = "replace out/A.TXT? [y]es, [n]o, [A]ll, [N]one: ";
  const std::string askB = "replace out/B.TXT? [y]es, [n]o, [A]ll, [N]one: ";
  const std::string doneA = "Expanding out/A.TXT Finished.\n", doneB = "Expanding out/B.TXT Finished.\n";
  const std::string keptA = "Kept out/A.TXT, which exists\n", keptB = "Kept out/B.TXT, which exists\n";
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string out, err;
    std::string a, b;  // the files afterwards
  };
  // A small n keeps one file, a capital N this one and the rest. With the input maybe, Y the
  // question for A.TXT comes twice, then Y replaces it; the question for B.TXT finds the input
  // ended, so a line break is written and B.TXT is kept.
  const Case cases[] = {
      {{}, "y\nn\n", doneA + keptB, askA + askB, "new a", "old b"},
      {{}, "no\nyes\n", keptA + doneB, askA + askB, "old a", "new b"},
      {{}, "A\n", doneA + doneB, askA, "new a", "new b"},
      {{}, "all\n", doneA + doneB, askA, "new a", "new b"},
      {{}, "N\n", keptA + keptB, askA, "old a", "old b"},
      // Anything else is asked again; input that has ended answers no to all.
      {{}, "maybe\nY\n", doneA + keptB, askA + askA + askB + "\n", "new a", "old b"},
      {{}, "", keptA + keptB, askA + "\n", "old a", "old b"},
      {{"-o"}, "", doneA + doneB, "", "new a", "new b"},
      {{"--never-overwrite"}, "", keptA + keptB, "", "old a", "old b"},
      // Quiet is no answer: the question is still asked.
      {{"-q"}, "y\nn\n", "", askA + askB, "new a", "old b"},
  };
  for (const Case& c : cases) {
    // Both files are put back before each case, since the one before may have replaced them.
    w.file("out/A.TXT", "old a");
    w.file("out/B.TXT", "old b");
    std::vector<std::string> args{"extract", "T.ARC", "-dout"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = w.tool(args, c.input);
    // A file kept by an answer or an option is no failure: the exit code is 0 even where nothing
    // was replaced.
    EXPECT_EQ(r.exitCode, 0) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(readFile(w / "out/A.TXT"), c.a) << c.input;
    EXPECT_EQ(readFile(w / "out/B.TXT"), c.b) << c.input;
  }
}

TEST(ToolExtract, MembersAreChosenByNameOrPatternInAnyCase) {
  ToolWorkspace w;
  writeFile(w / "F.ARC", stringOf(fourMembers()));
  struct Case {
    std::vector<std::string> members;
    int exitCode;
    std::string out, err;
    Tree tree;
  };
  const std::string hello = "Hello.\nSecond line.\n";
  const Case cases[] = {
      {{"b.txt"}, 0, hello + "Expanding x/B.TXT Finished.\n", "", {{"B.TXT", "bb"}}},
      // A member's notes come with it.
      {{"sub/*"}, 0, hello + "About C\nExpanding x/SUB/C.TXT Finished.\n", "", {{"SUB/C.TXT", "c"}}},
      {{"SUB\\C.TXT", "deep/d.*"}, 0,
       hello + "About C\nExpanding x/SUB/C.TXT Finished.\nExpanding x/DEEP/D.TXT Finished.\n", "",
       {{"SUB/C.TXT", "c"}, {"DEEP/D.TXT", "dddd"}}},
      // Without a folder, a pattern takes names in any folder.
      {{"[cd].txt"}, 0,
       hello + "About C\nExpanding x/SUB/C.TXT Finished.\nExpanding x/DEEP/D.TXT Finished.\n", "",
       {{"SUB/C.TXT", "c"}, {"DEEP/D.TXT", "dddd"}}},
      // What matches nothing is an error, after the rest is done.
      {{"nothing.txt", "a*", "*/nope"}, 2, hello + "Expanding x/A.TXT Finished.\n",
       "sfxtool: no member matches nothing.txt\nsfxtool: no member matches */nope\n", {{"A.TXT", "aaa"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"extract", "F.ARC", "-d", "x", "--paths"};
    args.insert(args.end(), c.members.begin(), c.members.end());
    const ProcessResult r = w.tool(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << shown(args);
    EXPECT_EQ(r.out, c.out) << shown(args);
    EXPECT_EQ(r.err, c.err) << shown(args);
    EXPECT_EQ(listTree(w / "x"), c.tree) << shown(args);
    std::filesystem::remove_all(w / "x");
  }
}

TEST(ToolExtract, StandardOutputTakesTheBytesOfTheMembersChosen) {
  ToolWorkspace w;
  std::vector<MemberSpec> members{storedMember("A.TXT", bytesOfText("first\n")),
                                  storedMember("B.TXT", bytesOfText("second\n")),
                                  storedMember("C.TXT", bytesOfText("third\n"))};
  // Flipping bits with a mask that is not zero makes the CRC wrong whatever it was. The data stay
  // as they are, so the text of B.TXT can still be expected in the output.
  members[1].crc ^= 0x4242;
  writeFile(w / "F.ARC", stringOf(writeArchive(members, {note(0, "A note")})));
  // With -c the notes go to standard error and the progress lines are left out, so standard output
  // carries the members' bytes alone. They come in the archive's order: c.txt a.txt gives first,
  // then third. The first two cases do not choose the damaged B.TXT and so exit with 0.
  const ToolCase cases[] = {
      {{"extract", "-c", "F.ARC", "a.txt"}, 0, "first\n", "A note\n"},
      {{"extract", "F.ARC", "--stdout", "-q", "c.txt", "a.txt"}, 0, "first\nthird\n", ""},
      // As a decompressor does: the bytes are out by the time the CRC tells.
      {{"extract", "F.ARC", "-c", "-q"}, 1, "first\nsecond\nthird\n",
       "sfxtool: B.TXT: CRC mismatch: the bytes written are damaged\n"},
  };
  expectToolCases(w, cases);
  // Nothing was written but the archive itself.
  EXPECT_EQ(listTree(w.path()).size(), 1u);
  // Standard output on a full disk: a failed write.
  const ProcessResult full =
      runProcess({"/bin/sh", "-c", "'" SFXTOOL_BIN "' extract -c -q F.ARC a.txt > /dev/full"}, w.path());
  // /dev/full refuses writes as a full disk would. The shell ends with the exit code of its last
  // command, so the 7 is sfxtool's own.
  EXPECT_EQ(full.exitCode, 7) << full.err;
  EXPECT_NE(full.err.find("sfxtool: "), std::string::npos);
}

TEST(ToolExtract, DamageIsWarnedOfAndFailsTheExtraction) {
  ToolWorkspace w;
  std::vector<std::uint8_t> archive = writeArchive({storedMember("A.TXT", bytesOfText("a")),
                                                    storedMember("B.TXT", bytesOfText("b"))});
  std::vector<std::uint8_t> skipped = archive;
  // The header of A.TXT and its one byte of data end here, so the seven bytes stand exactly where
  // the header of B.TXT is due.
  skipped.insert(skipped.begin() + static_cast<std::ptrdiff_t>(kMemberHeaderBytes + 1), 7, 0x33);
  std::vector<std::uint8_t> cut = archive;
  // This archive has no trailer records, so the four bytes cut off lie behind the last member and
  // both members stay whole.
  cut.resize(cut.size() - 4);
  std::vector<std::uint8_t> noted = writeArchive(
      {storedMember("A.TXT", bytesOfText("a")), storedMember("B.TXT", bytesOfText("b"))},
      {note(0, "Hello"), note(2, "About B")});
  noted.insert(noted.begin() + static_cast<std::ptrdiff_t>(kMemberHeaderBytes + 1), 7, 0x33);
  writeFile(w / "SKIP.ARC", stringOf(skipped));
  writeFile(w / "CUT.ARC", stringOf(cut));
  writeFile(w / "NOTED.ARC", stringOf(noted));
  const std::string both = "Expanding o/A.TXT Finished.\nExpanding o/B.TXT Finished.\n";
  // Both members come out whole in each case, yet the damage around them makes the exit code 1.
  // CUT.ARC is expanded over the files that SKIP.ARC left in o, hence the -o.
  const ToolCase cases[] = {
      {{"extract", "SKIP.ARC", "-d", "o", "-o"}, 1, both,
       "sfxtool: warning: damaged header: 7 bytes skipped before B.TXT\n"},
      {{"extract", "CUT.ARC", "-d", "o", "-o"}, 1, both, "sfxtool: warning: the archive ends without its end marker\n"},
      // The warning comes before the notes of the member it is about.
      {{"extract", "-c", "NOTED.ARC"}, 1, "ab",
       "Hello\nsfxtool: warning: damaged header: 7 bytes skipped before B.TXT\nAbout B\n"},
  };
  expectToolCases(w, cases);
}


// A file in pieces comes out as one file, chosen by any of its pieces, and
// only when every piece is whole; test tells the joined file's outcome.
TEST(ToolExtract, PiecesAreJoinedIntoOneFileOnlyWhenEveryPieceIsWhole) {
  // change alters the fields of the pieces, with null for pieces left whole. withNext asks for
  // NEXT.TXT as well, which shows that a file that is not whole does not stop the member after it.
  struct Case {
    const char* what;
    void (*change)(std::vector<tool::MemberFields>&);
    bool withNext;
    std::vector<std::string> members;
    int exitCode;
    std::string out, err;
    Tree written;
    std::string tested;  // test's line for the joined file
  };
  // The pieces hold aaa, bbb and cc. In the damaged case piece 2 states the digest of bbx, which
  // its bytes bbb do not give. In the missing case piece 1 states four pieces where three are
  // there, so the fourth is missed. Either way nothing of the joined file is left, not even the
  // pieces that are whole.
  const Case cases[] = {
      {"whole", nullptr, true, {}, 0,
       "Expanding out/Big File.bin Finished.\nExpanding out/NEXT.TXT Finished.\n", "",
       {{"Big File.bin", "aaabbbcc"}, {"NEXT.TXT", "next"}}, "Big File.bin  joined from 3 pieces: OK"},
      {"chosen by its first piece", nullptr, true, {"big.001"}, 0, "Expanding out/Big File.bin Finished.\n", "",
       {{"Big File.bin", "aaabbbcc"}}, "Big File.bin  joined from 3 pieces: OK"},
      {"a piece damaged", [](std::vector<tool::MemberFields>& m) { m[1].digest = pieceDigest("bbx"); }, true, {}, 1,
       "Expanding out/Big File.bin failed.\nExpanding out/NEXT.TXT Finished.\n",
       "sfxtool: out/Big File.bin: piece 2 of 3, BIG.002, digest mismatch; not written\n", {{"NEXT.TXT", "next"}},
       "Big File.bin  joined from 3 pieces: not whole, piece 2 of 3: digest mismatch"},
      {"a piece missing", [](std::vector<tool::MemberFields>& m) { m[0].pieces = 4; }, false, {}, 1,
       "Expanding out/Big File.bin failed.\n", "sfxtool: out/Big File.bin: piece 4 of 4 missing; not written\n", {},
       "Big File.bin  joined from 4 pieces: not whole, piece 4 of 4 missing"},
      {"without its path",
       [](std::vector<tool::MemberFields>& m) {
         // With the path gone from all the pieces the file is named after the members: BIG.002 and
         // its fellows give BIG.
         for (tool::MemberFields& piece : m) piece.path.clear();
       },
       false, {}, 0, "Expanding out/BIG Finished.\n", "", {{"BIG", "aaabbbcc"}}, "BIG  joined from 3 pieces: OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolWorkspace w;
    writeFile(w / "F.ARC", stringOf(piecesArchive(c.change, c.withNext)));
    std::vector<std::string> args{"extract", "F.ARC", "-d", "out"};
    args.insert(args.end(), c.members.begin(), c.members.end());
    const ProcessResult r = w.tool(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Where nothing is written, as with the missing piece, there may be no folder out to list;
    // that counts as an empty tree.
    EXPECT_EQ(fileExists(w / "out") ? listTree(w / "out") : Tree{}, c.written);
    // test is given no member names, so it goes over the whole archive even where extract was told
    // to take big.001 alone.
    const ProcessResult t = w.tool({"test", "F.ARC"});
    EXPECT_EQ(t.exitCode, c.exitCode);
    // The line breaks on both sides make this match a whole line and not a part of a longer one.
    EXPECT_NE(t.out.find("\n" + c.tested + "\n"), std::string::npos) << t.out;
  }
  // list says which piece of its file each row is, in text and JSON.
  ToolWorkspace w;
  writeFile(w / "F.ARC", stringOf(piecesArchive(nullptr, true)));
  const ProcessResult listed = w.tool({"list", "F.ARC"});
  EXPECT_EQ(listed.exitCode, 0);
  for (const char* piece : {"(piece 1 of 3)\n", "(piece 2 of 3)\n", "(piece 3 of 3)\n"}) {
    EXPECT_NE(listed.out.find(piece), std::string::npos) << listed.out;
  }
  const ProcessResult json = w.tool({"list", "--json", "F.ARC"});
  EXPECT_NE(json.out.find("\"piece\": 3, \"pieces\": 3"), std::string::npos) << json.out;
  // The numbers end at 3: NEXT.TXT, which follows the pieces, must not be counted as a fourth.
  EXPECT_EQ(json.out.find("\"piece\": 4"), std::string::npos);
}

}  // namespace
}  // namespace sfx::test
