// The records of ours through built self-extracting files: long paths,
// modes, times, the sender's defaults, digests; and the same bytes with the
// records spoiled, which expand as a plain archive does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "archive/layout.h"
#include "archive/sha256.h"
#include "e2e/pieces_archive.h"
#include "e2e/sfx_helpers.h"
#include "support/trailer_records.h"

namespace sfx::test {
namespace {

using tool::ExtensionRecordBytes;
using tool::MemberFields;
using tool::MemberSpec;
using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;

tool::Digest digestOf(const std::string& text) {
  tool::Digest d{};
  sha256(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), d.data());
  return d;
}

// One member of the tree: its short name, its path on the sender's disk,
// its content, mode and modification time.
struct TreeMember {
  const char* shortName;
  const char* path;
  const char* content;
  std::uint16_t mode;
  // Seconds since 1970 in UTC: 946684805 is 2000-01-01 00:00:05. Every value in the table is odd,
  // while a DOS time counts in steps of two seconds, so a match to the second can only come from
  // the record.
  std::int64_t modified;
};

// The paths are UTF-8. The literals are broken after \x9F and \x9C because the letters behind
// them, e and b, are hexadecimal digits: unbroken, the compiler would read them as part of the
// escape. The order counts, since treeMembers and treeRecords both walk this table and a record is
// tied to its member by position.
const TreeMember kTree[] = {
    {"README.TXT", "Docs/Read me.txt", "read me\n", 0644, 1704164645},
    {"RUN.SH", "bin/Run Me.sh", "#!/bin/sh\necho hi\n", 0755, 1600000001},
    {"DEEP.TXT", "a/B/c d/E/f/G/Gr\xC3\xB6\xC3\x9F" "e \xC3\x9C" "ber.txt", "deep\n", 0600, 1500000003},
    {"MIXED.TXT", "MiXeD CaSe.TxT", "mixed\n", 0644, 946684805},
    {"KANJI.TXT", "Notes/\xE6\x97\xA5\xE6\x9C\xAC.txt", "kanji\n", 0644, 1234567891},
};

const char kDefaultFolder[] = "Gift Box";
// No member lies in this folder, so listTree does not show it and the tests look for it with
// isFolder.
const char kEmptyFolder[] = "Empty/Inner";

std::vector<MemberSpec> treeMembers() {
  std::vector<MemberSpec> members;
  for (const TreeMember& m : kTree) members.push_back(storedMember(m.shortName, bytesOfText(m.content)));
  return members;
}

// The archive's records come first, then one for each member in the table's order. Each digest is
// taken of the same content that treeMembers stores, so an unspoiled record agrees with its
// member.
std::vector<ExtensionRecordBytes> treeRecords() {
  tool::ArchiveFields archive;
  archive.keepFolders = true;
  archive.defaultFolder = kDefaultFolder;
  archive.emptyFolders = {kEmptyFolder};
  std::vector<ExtensionRecordBytes> records = tool::archiveRecords(archive);
  // Members are counted from 1: README.TXT is 1 and KANJI.TXT is 5. Another start would shift
  // every record off its member.
  std::uint16_t index = 1;
  for (const TreeMember& m : kTree) {
    MemberFields fields;
    fields.path = m.path;
    fields.mode = m.mode;
    fields.modified = m.modified;
    fields.digest = digestOf(m.content);
    records.push_back(tool::memberRecord(index++, fields));
  }
  return records;
}

// The tree's archive with its records as `make` makes them, behind a note
// for the third member, which the plain reader shows wherever ours stand.
std::vector<std::uint8_t> treeArchive(TrailerSpec (*make)(const ExtensionRecordBytes&)) {
  // The note counts members the same way, so 3 is DEEP.TXT, and its text appears on the console
  // just before that member's line.
  std::vector<TrailerSpec> trailer{note(3, "third")};
  for (const ExtensionRecordBytes& r : treeRecords()) trailer.push_back(make(r));
  return writeArchive(treeMembers(), trailer);
}

// Runs the file with no arguments in an empty folder `folder` beside it.
ProcessResult runIn(const SfxFixture& f, const std::string& folder, const std::vector<std::string>& args = {}) {
  ::mkdir((f / folder).c_str(), 0777);
  std::vector<std::string> argv{f / "TEST.EXE"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, f / folder, "", true);
}

// lstat does not follow links, so a link to a folder does not pass for one; a missing path gives
// false too.
bool isFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(SfxRecords, TheSendersTreeComesBackWithNoArguments) {
  SfxFixture f(treeArchive(ours));
  const ProcessResult r = runIn(f, "run");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Names as written, in code page 437 on the console; one with a
  // character that code page lacks is named by its short name.
  EXPECT_EQ(r.out, goodLine("Gift Box\\Docs\\Read me.txt") + goodLine("Gift Box\\bin\\Run Me.sh") +
                       "third\r\n" + goodLine("Gift Box\\a\\B\\c d\\E\\f\\G\\Gr\x94\xE1" "e \x9A" "ber.txt") +
                       goodLine("Gift Box\\MiXeD CaSe.TxT") + goodLine("KANJI.TXT"));
  std::map<std::string, std::string> expected;
  for (const TreeMember& m : kTree) expected[std::string(kDefaultFolder) + "/" + m.path] = m.content;
  EXPECT_EQ(listTree(f / "run"), expected);
  EXPECT_TRUE(isFolder(f / "run/Gift Box/Empty/Inner"));
  for (const TreeMember& m : kTree) {
    const std::string path = f / ("run/" + std::string(kDefaultFolder) + "/" + m.path);
    SCOPED_TRACE(path);
    EXPECT_EQ(modificationTime(path), m.modified);
    if (programsAreWindows()) continue;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The executable bits, as the mask lets them; the rest as files are made.
    EXPECT_EQ((st.st_mode & 0111) != 0, (m.mode & 0111) != 0);
  }
}

// A destination on the command line takes the place of the default folder: `Docs/Read me.txt`
// lands at `out/Docs/Read me.txt`, with no `Gift Box` between. The long paths and the empty folder
// still apply.
TEST(SfxRecords, ANamedDestinationTakesTheTreeWithoutTheDefaultFolder) {
  SfxFixture f(treeArchive(ours));
  const ProcessResult r = runIn(f, "run", {"out"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::map<std::string, std::string> expected;
  for (const TreeMember& m : kTree) expected[std::string("out/") + m.path] = m.content;
  EXPECT_EQ(listTree(f / "run"), expected);
  EXPECT_TRUE(isFolder(f / "run/out/Empty/Inner"));
}

TEST(SfxRecords, SpoiledRecordsExpandAsAPlainArchive) {
  // The same bytes, with each record's check value spoiled, and the archive
  // without them: the same console and the same files, under short names.
  std::vector<TrailerSpec> plain{note(3, "third")};
  SfxFixture spoilt(treeArchive(spoiled));
  SfxFixture bare(writeArchive(treeMembers(), plain));
  // Both rounds use the same fixtures, so each gets a folder named after its argument count, run0
  // and run2. In a common folder the second listing would include the first round's files.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/P", "out"}}) {
    const ProcessResult a = runIn(spoilt, "run" + std::to_string(args.size()), args);
    const ProcessResult b = runIn(bare, "run" + std::to_string(args.size()), args);
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.exitCode, b.exitCode);
    const auto tree = listTree(spoilt / ("run" + std::to_string(args.size())));
    EXPECT_EQ(tree, listTree(bare / ("run" + std::to_string(args.size()))));
    EXPECT_EQ(tree.size(), std::size(kTree));
    EXPECT_EQ(tree.count(args.empty() ? "README.TXT" : "out/README.TXT"), 1u);
  }
}

// Both cases store `abc` and differ only in the digest their record states: that of `abc` matches,
// that of `abd` does not. A mismatch gives the damaged line and exit code 1, yet the member behind
// it is still extracted.
TEST(SfxRecords, ADigestThatDiffersIsDamageEvenWithItsCrc) {
  struct Case {
    const char* digestOf;
    int exitCode;
  };
  const Case cases[] = {{"abc", 0}, {"abd", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digestOf);
    MemberFields fields;
    fields.digest = digestOf(c.digestOf);
    SfxFixture f(writeArchive({storedMember("DATA.TXT", bytesOfText("abc")), storedMember("NEXT.TXT", bytesOfText("n"))},
                              {ours(tool::memberRecord(1, fields))}));
    const ProcessResult r = f.run({"out"});
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The damaged line has all ten cells, as a digest can be judged only once the last byte has
    // been read.
    const std::string first = c.exitCode == 0 ? goodLine("out\\DATA.TXT") : damagedLine("out\\DATA.TXT", 10);
    EXPECT_EQ(r.out, first + goodLine("out\\NEXT.TXT"));
    EXPECT_EQ(fileExists(f / "out/DATA.TXT"), c.exitCode == 0);
  }
}

// The bar of the joined file's line, drawn over its three pieces to `cells`.
std::string joinedBar(int cells) { return kEmptyBar + std::string(static_cast<std::size_t>(cells), '\xDB'); }

TEST(SfxRecords, PiecesAreJoinedIntoOneFileOnOneLine) {
  SfxFixture f(piecesArchive(nullptr));
  const ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, goodLine("out\\Big File.bin") + goodLine("out\\NEXT.TXT"));
  EXPECT_EQ(listTree(f / "out"),
            (std::map<std::string, std::string>{{"Big File.bin", "aaabbbcc"}, {"NEXT.TXT", "next"}}));
  // Stamped as the first piece's record says.
  EXPECT_EQ(modificationTime(f / "out/Big File.bin"), 1600000001);
  struct stat st;
  ASSERT_EQ(::stat((f / "out/Big File.bin").c_str(), &st), 0);
  if (!programsAreWindows()) {
    EXPECT_NE(st.st_mode & 0100, 0u);
  }

  // The question is asked of the joined file, once; on no, no piece is written.
  writeFile(f / "out/Big File.bin", "before");
  // Two keys answer for two files, the joined one and NEXT.TXT. Were each piece to ask, the second
  // `n` would go to a piece and the console would differ.
  const ProcessResult kept = f.run({"out"}, "nn");
  EXPECT_EQ(kept.out, "out\\Big File.bin exists.  Overwrite it? [Y/N]:n\r\nout\\NEXT.TXT exists.  Overwrite it? [Y/N]:n\r\n");
  EXPECT_EQ(listTree(f / "out"),
            (std::map<std::string, std::string>{{"Big File.bin", "before"}, {"NEXT.TXT", "next"}}));
}

TEST(SfxRecords, AFileInPiecesIsWrittenOnlyWhenEveryPieceIsWhole) {
  struct Case {
    const char* what;
    // Edits the members' records before the archive is built. The index starts at 0 and the
    // console counts from 1, so `m[1]` is piece 2.
    void (*change)(std::vector<MemberFields>&);
    bool withNext;
    std::string out;  // the joined file's lines
  };
  const std::string notWritten = " out\\Big File.bin not written.\r\n";
  // A bar shows the bytes done against the size stated for the joined file, in tenths rounded
  // down. After two pieces 6 of 8 bytes are done, and 60 / 8 gives 7 cells; all 8 bytes against a
  // stated 9 give 80 / 9, so 8 cells; 8 of 8 give 10. A bar of 7 with piece 3 named therefore
  // means that this piece was refused before its bytes were counted.
  const Case cases[] = {
      {"a piece's digest differs",
       [](std::vector<MemberFields>& m) { m[1].digest = digestOf("bbx"); }, true,
       "Expanding out\\Big File.bin" + joinedBar(7) + std::string(7, '\b') + "CRC mismatch, file damaged.\r\n" +
           "Piece 2 of 3 damaged:" + notWritten},
      {"a piece's record names another path",
       [](std::vector<MemberFields>& m) { m[2].path = "Other.bin"; }, true,
       "Expanding out\\Big File.bin" + joinedBar(7) + "\r\nPiece 3 of 3 damaged:" + notWritten},
      {"a piece without its digest",
       [](std::vector<MemberFields>& m) { m[2].digest.reset(); }, true,
       "Expanding out\\Big File.bin" + joinedBar(7) + "\r\nPiece 3 of 3 damaged:" + notWritten},
      {"the size stated is not the pieces'",
       [](std::vector<MemberFields>& m) { m[0].joinedSize = 9; }, true,
       "Expanding out\\Big File.bin" + joinedBar(8) + std::string(8, '\b') + "\r\nPiece 1 of 3 damaged:" + notWritten},
      {"more pieces than members",
       [](std::vector<MemberFields>& m) { m[0].pieces = 4; }, false,
       "Expanding out\\Big File.bin" + joinedBar(10) + "\r\nPiece 4 of 4 missing:" + notWritten},
      {"a member that is no piece where one should be",
       [](std::vector<MemberFields>& m) { m[0].pieces = 4; }, true,
       "Expanding out\\Big File.bin" + joinedBar(10) + "\r\nPiece 4 of 4 damaged:" + notWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SfxFixture f(piecesArchive(c.change, c.withNext));
    const ProcessResult r = f.run({"out"});
    EXPECT_EQ(r.exitCode, 1);
    // Whatever follows the pieces is written as ever, and only it.
    const bool nextIsAPiece = c.withNext && c.out.find("4 of 4") != std::string::npos;
    // When four pieces are announced and NEXT.TXT stands in the fourth place, it is taken for the
    // piece and refused, so it gets neither a line nor a file. In the other cases that have it, it
    // is extracted although the joined file failed.
    EXPECT_EQ(r.out, c.out + (c.withNext && !nextIsAPiece ? goodLine("out\\NEXT.TXT") : ""));
    std::map<std::string, std::string> written;
    if (c.withNext && !nextIsAPiece) written["NEXT.TXT"] = "next";
    EXPECT_EQ(listTree(f / "out"), written);
  }
}

TEST(SfxRecords, AJoinedFileWithoutItsLongNameTakesTheFirstPiecesNameWithoutItsNumber) {
  SfxFixture f(piecesArchive([](std::vector<MemberFields>& m) {
    // Every piece's path is changed alike, since a piece whose path differs from the first one's
    // would count as damaged instead.
    for (MemberFields& piece : m) piece.path = "../Big File.bin";
  }));
  const ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "Long name ignored: ../Big File.bin\r\n" + goodLine("out\\BIG") + goodLine("out\\NEXT.TXT"));
  const std::map<std::string, std::string> expected{{"BIG", "aaabbbcc"}, {"NEXT.TXT", "next"}};
  EXPECT_EQ(listTree(f / "out"), expected);
}

// A refused path costs the member its long name but not its extraction, and the exit code stays 0.
// Among the cases is broken UTF-8: C3h needs a continuation byte behind it, and `(` is none.
TEST(SfxRecords, ALongPathThatCouldLeadElsewhereGivesTheShortName) {
  struct Case {
    const char* path;
    bool posixMakesIt;  // a name this system makes, which Windows refuses
  };
  const Case cases[] = {
      {"../x.txt", false},   {"/abs.txt", false},          {"C:x.txt", false},
      {"a/../../x.txt", false}, {"ctl\x01.txt", false},    {"back\\slash.txt", false},
      {"bad\xC3(.txt", false}, {"..", false},              {"link/x.txt", false},
      {"aux.txt", true},     {"ends in a dot.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MemberFields fields;
    fields.path = c.path;
    SfxFixture f(writeArchive({storedMember("SHORT.TXT", bytesOfText("short"))}, {ours(tool::memberRecord(1, fields))}));
    ::mkdir((f / "out").c_str(), 0777);
    ::mkdir((f / "outside").c_str(), 0777);
    // A link's target is resolved from the folder that holds the link, so `../outside` seen from
    // `out` is the folder beside it. Following `link/x.txt` would put a file there, which the
    // listing of `outside` would show.
    ASSERT_EQ(::symlink("../outside", (f / "out/link").c_str()), 0);
    const ProcessResult r = f.run({"/P", "out"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(listTree(f / "outside").empty());
    // On Windows `aux.txt` names a device and a dot at the end is dropped; elsewhere both are
    // ordinary names, so there the long name itself is expected on disk.
    if (c.posixMakesIt && !programsAreWindows()) {
      EXPECT_EQ(listTree(f / "out"), (std::map<std::string, std::string>{{c.path, "short"}}));
      continue;
    }
    EXPECT_EQ(r.out.rfind("Long name ignored: ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find("\r\n") + 2), goodLine("out\\SHORT.TXT"));
    EXPECT_EQ(listTree(f / "out"), (std::map<std::string, std::string>{{"SHORT.TXT", "short"}}));
  }
}

}  // namespace
}  // namespace sfx::test
