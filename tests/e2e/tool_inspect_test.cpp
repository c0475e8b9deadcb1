// sfxtool list, test and extract, run as processes over files built here:
// self-extracting files of ours, MS-DOS executables with an archive behind
// their image, and bare archives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "archive/stub_fields.h"
#include "support/json_reader.h"
#include "support/trailer_records.h"
#include "tool/create/stub_image.h"
#include "tool/image/stub_record.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;

// --- Files to point the tool at. ---

ProcessResult sfxtool(const std::vector<std::string>& arguments, const std::string& cwd,
                      const std::string& keys = "") {
  std::vector<std::string> argv{sfxtoolProgram()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, cwd, keys, keys.empty());
}

std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::vector<MemberSpec> twoMembers() {
  return {storedMember("A.TXT", bytesOfText("first member\r\n"), 0x5A31, 0x6A5E),
          storedMember("B.TXT", bytesOfText("second"), 0x0021, 0x0000)};
}

// A minimal MS-DOS executable: an MZ header that states an image of
// `imageLength` bytes, filler up to there (no 1Ah in it), then `extra`
// bytes of filler and `archive`.
std::vector<std::uint8_t> dosExecutable(std::uint32_t imageLength, const std::vector<std::uint8_t>& archive,
                                        std::size_t extra = 0) {
  std::vector<std::uint8_t> file(imageLength + extra, 0x90);
  const std::uint16_t pages = static_cast<std::uint16_t>((imageLength + 511) / 512);
  file[0] = 'M';
  file[1] = 'Z';
  storeLe16(file.data() + 2, static_cast<std::uint16_t>(imageLength % 512));
  storeLe16(file.data() + 4, pages);
  storeLe16(file.data() + 8, 2);  // header paragraphs
  return concat(file, archive);
}

std::string write(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  writeFile(dir / name, stringOf(bytes));
  return dir / name;
}

// --- The three kinds of file. ---

TEST(ToolInspect, EveryKindOfFileIsListedTestedAndExtracted) {
  TempDir dir;
  const std::vector<std::uint8_t> archive = writeArchive(twoMembers());
  writeSelfExtractor(dir / "OURS.EXE", archive, "OURS.EXE");
  struct Case {
    std::string file;
    std::string kind;
    std::int64_t offset;  // -1: any
    std::uint32_t skipped;  // passed over in front of the first header
  };
  const Case cases[] = {
      {"OURS.EXE", "self-extractor", -1, 0},
      // 14 pages, the last holding 211 bytes: 6867.
      {write(dir, "DOS.EXE", dosExecutable(6867, archive)), "dos-executable", 6867, 0},
      // A full last page.
      {write(dir, "FULL.EXE", dosExecutable(1024, archive)), "dos-executable", 1024, 0},
      // The archive begins 5 bytes behind the stated end of the image: told,
      // not failed.
      {write(dir, "OFF.EXE", dosExecutable(700, archive, 5)), "dos-executable", 705, 5},
      {write(dir, "BARE.ARC", archive), "bare", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string warning =
        c.skipped == 0 ? "" : "sfxtool: warning: 5 bytes passed over at offset 700 to find the first member header\n";
    ProcessResult list = sfxtool({"list", c.file, "--json"}, dir.path());
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.err, warning);
    const Json j = parseJson(list.out);
    EXPECT_EQ(j["kind"].text, c.kind);
    EXPECT_EQ(j["skippedBeforeArchive"].number, c.skipped);
    if (c.offset >= 0) {
      EXPECT_EQ(j["archiveOffset"].number, static_cast<double>(c.offset));
    }
    ASSERT_EQ(j["members"].items.size(), 2u);
    EXPECT_EQ(j["members"].items[0]["name"].text, "A.TXT");
    EXPECT_EQ(j["members"].items[0]["headerOffset"].number, j["archiveOffset"].number);
    EXPECT_EQ(j["members"].items[1]["unpackedSize"].number, 6);
    EXPECT_TRUE(j["endMarker"].boolean);

    ProcessResult test = sfxtool({"test", c.file}, dir.path());
    EXPECT_EQ(test.exitCode, 0) << test.err;
    EXPECT_EQ(test.out, "A.TXT         OK\nB.TXT         OK\nTested 2 members: 2 OK.\n");
    EXPECT_EQ(test.err, warning);

    TempDir out;
    ProcessResult extract = sfxtool({"extract", c.file, "-d", out / "dest"}, dir.path());
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(extract.out, "Expanding " + out / "dest/A.TXT Finished.\nExpanding " + out / "dest/B.TXT Finished.\n");
    EXPECT_EQ(extract.err, warning);
    const auto tree = listTree(out.path());
    EXPECT_EQ(tree, (std::map<std::string, std::string>{{"dest/A.TXT", "first member\r\n"},
                                                        {"dest/B.TXT", "second"}}));
  }
}

TEST(ToolInspect, TableShowsEveryFieldAndTheTotals) {
  TempDir dir;
  std::vector<MemberSpec> members = twoMembers();
  MemberSpec packed = storedMember("C.BIN", bytesOfText("xx"), 0x5A31, 0x6A5E);
  packed.method = 11;
  packed.unpackedSize = 8;
  members.push_back(packed);
  MemberSpec odd = storedMember("D.BIN", bytesOfText("y"));
  odd.method = 5;
  members.push_back(odd);
  const std::string file = write(dir, "T.ARC", writeArchive(members, {folder(3, "\\TOP\\LOW\\"), folder(4, "..\\")}));
  ProcessResult r = sfxtool({"list", file}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            file + ": bare archive, archive at offset 0\n"
            "\n"
            "Name          Method        Packed    Unpacked  Ratio  Date        Time      CRC   Path\n"
            "------------  --------  ----------  ----------  -----  ----------  --------  ----  ----\n"
            "A.TXT         2 stored          14          14   100%  2025-01-17  13:18:60  " +
                hex4(members[0].crc) +
                "\n"
                "B.TXT         2 stored           6           6   100%  1980-01-01  00:00:00  " +
                hex4(members[1].crc) +
                "\n"
                "C.BIN         11 slide           2           8    25%  2025-01-17  13:18:60  " +
                hex4(packed.crc) +
                "  \\TOP\\LOW\\\n"
                "D.BIN         5                  1           1   100%  1980-00-00  00:00:00  " +
                hex4(odd.crc) +
                "  ..\\ (refused)\n"
                "------------  --------  ----------  ----------  -----  ----------  --------  ----  ----\n"
                "4 members                       23          29    79%\n");
  // The same names in JSON: the number and the name for every method that has one.
  const Json doc = parseJson(sfxtool({"list", file, "--json"}, dir.path()).out);
  EXPECT_EQ(doc["members"].items[0]["methodName"].text, "stored");
  EXPECT_EQ(doc["members"].items[2]["method"].number, 11);
  EXPECT_EQ(doc["members"].items[2]["methodName"].text, "slide");
  EXPECT_EQ(doc["members"].items[3]["methodName"].kind, Json::Kind::Null);
}

TEST(ToolInspect, TheTableShowsCodePage437AsUtf8AndKeepsItsColumns) {
  TempDir dir;
  const std::string file = write(
      dir, "U.ARC", writeArchive({storedMember("\x9A" "BER.TXT", bytesOfText("u"), 0x0021, 0)}, {note(1, "Caf\x82 \xDB")}));
  ProcessResult r = sfxtool({"list", file}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\n\xC3\x9C" "BER.TXT      2 stored           1           1   100%  1980-01-01  00:00:00  "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n  note: Caf\xC3\xA9 \xE2\x96\x88\n"), std::string::npos) << r.out;
}

// --- Notes. ---

TEST(ToolInspect, NotesAreShownAboveTheTableAndBelowTheirMember) {
  TempDir dir;
  const std::string file = write(
      dir, "N.ARC",
      writeArchive(twoMembers(), {note(0, "Welcome.\r\nRead me."), note(0, "Second"), note(2, "About B"),
                                  folder(2, "SUB\\"), note(2, "Bell \x07 and \x1B[31m")}));
  ProcessResult r = sfxtool({"list", file}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string expectedStart = file + ": bare archive, archive at offset 0\n\n" +
                                    "Archive note: Welcome.\n  Read me.\n\n"
                                    "Archive note: Second\n\n"
                                    "Name ";
  EXPECT_EQ(r.out.substr(0, expectedStart.size()), expectedStart);
  // Control bytes of a note never reach the terminal as they are.
  EXPECT_NE(r.out.find("  SUB\\\n  note: About B\n  note: Bell \\x07 and \\x1B[31m\n---"), std::string::npos)
      << r.out;

  ProcessResult j = sfxtool({"list", file, "--json"}, dir.path());
  const Json doc = parseJson(j.out);
  ASSERT_EQ(doc["notes"].items.size(), 2u);
  EXPECT_EQ(doc["notes"].items[0].text, "Welcome.\r\nRead me.");
  const Json& b = doc["members"].items[1];
  EXPECT_EQ(b["path"].text, "SUB\\");
  ASSERT_EQ(b["notes"].items.size(), 2u);
  EXPECT_EQ(b["notes"].items[1].text, "Bell \x07 and \x1B[31m");
  EXPECT_EQ(doc["members"].items[0]["path"].kind, Json::Kind::Null);
}

TEST(ToolInspect, JsonCarriesAnyBytesOfNamesAndNotes) {
  TempDir dir;
  // Quotes, backslashes, control bytes and code page 437 letters.
  const std::string name = "Q\"\\\x01\x84.TXT";
  const std::string text = "say \"hi\" \\ \t\x7F \x81\xE1\xDB";
  const std::string file =
      write(dir, "J.ARC", writeArchive({storedMember(name, bytesOfText("z"))}, {note(1, text)}));
  ProcessResult r = sfxtool({"list", file, "--json"}, dir.path());
  ASSERT_EQ(r.exitCode, 0);
  const Json doc = parseJson(r.out);
  EXPECT_EQ(doc["members"].items[0]["name"].text, "Q\"\\\x01\xC3\xA4.TXT");
  EXPECT_EQ(doc["members"].items[0]["notes"].items[0].text, "say \"hi\" \\ \t\x7F \xC3\xBC\xC3\x9F\xE2\x96\x88");
  EXPECT_EQ(doc["totals"]["members"].number, 1);
  EXPECT_FALSE(doc.has("selfName"));
}

TEST(ToolInspect, RecordsTheProgramNeverShowsAreReported) {
  TempDir dir;
  // Out of order: the note for 1 comes after the one for 2, and hides what
  // follows it; a note for member 9 of 2 is never shown either.
  const std::string file = write(
      dir, "O.ARC", writeArchive(twoMembers(), {note(2, "Two"), note(1, "One"), note(2, "Late"), note(9, "Nine")}));
  ProcessResult r = sfxtool({"list", file, "--json"}, dir.path());
  ASSERT_EQ(r.exitCode, 0);
  const Json doc = parseJson(r.out);
  EXPECT_EQ(doc["members"].items[0]["notes"].items.size(), 0u);
  ASSERT_EQ(doc["members"].items[1]["notes"].items.size(), 1u);
  EXPECT_EQ(doc["members"].items[1]["notes"].items[0].text, "Two");
  EXPECT_EQ(doc["unreachableRecords"].number, 3);
  EXPECT_EQ(r.err,
            "sfxtool: warning: 3 trailer records out of order or beyond the last member; they are never shown\n");
}

// The program reads the trailer records strictly in file order, each when
// its count of members reaches the record's number: one that waits for a
// member that never comes holds back every record behind it. The listing
// shows the notes the program itself shows, and counts the rest.
TEST(ToolInspect, ListShowsTheNotesTheProgramShows) {
  std::vector<MemberSpec> four;
  for (int i = 1; i <= 4; ++i) four.push_back(storedMember("M" + std::to_string(i) + ".TXT", bytesOfText("m")));
  const auto lines = [](int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += goodLine("out\\M" + std::to_string(i) + ".TXT");
    return s;
  };
  struct Case {
    std::vector<TrailerSpec> records;
    std::vector<std::vector<std::string>> notes;  // per member
    int unreachable;
    std::string console;                          // the program's own
  };
  const Case cases[] = {
      // A note for member 5 of 4, then one for member 3.
      {{note(5, "Five"), note(3, "Three")}, {{}, {}, {}, {}}, 2, lines(1, 4)},
      {{note(3, "Three"), note(5, "Five"), note(4, "Four")}, {{}, {}, {"Three"}, {}}, 2,
       lines(1, 2) + "Three\r\n" + lines(3, 4)},
      {{note(2, "Two"), note(4, "Four")}, {{}, {"Two"}, {}, {"Four"}}, 0,
       lines(1, 1) + "Two\r\n" + lines(2, 3) + "Four\r\n" + lines(4, 4)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string file = writeSelfExtractor(dir / "HOLD.EXE", writeArchive(four, c.records), "HOLD.EXE");
    SCOPED_TRACE(c.console);
    const std::string warning =
        c.unreachable == 0 ? ""
                           : "sfxtool: warning: " + std::to_string(c.unreachable) +
                                 " trailer records out of order or beyond the last member; they are never shown\n";

    ProcessResult json = sfxtool({"list", file, "--json"}, dir.path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, warning);
    const Json doc = parseJson(json.out);
    EXPECT_EQ(doc["unreachableRecords"].number, c.unreachable);
    EXPECT_TRUE(doc["notes"].items.empty());
    ASSERT_EQ(doc["members"].items.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      std::vector<std::string> notes;
      for (const Json& n : doc["members"].items[i]["notes"].items) notes.push_back(n.text);
      EXPECT_EQ(notes, c.notes[i]) << "member " << i + 1;
    }

    ProcessResult table = sfxtool({"list", file}, dir.path());
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.err, warning);
    std::string noteLines;
    for (std::size_t i = 0; i < 4; ++i) {
      for (const std::string& n : c.notes[i]) noteLines += "  note: " + n + "\n";
    }
    std::string shown;
    std::size_t at = 0;
    while ((at = table.out.find("\n  note: ", at)) != std::string::npos) {
      ++at;
      shown += table.out.substr(at, table.out.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(shown, noteLines);

    ProcessResult program = runProgram({file, "out"}, dir.path(), "", true);
    EXPECT_EQ(program.exitCode, 0);
    EXPECT_EQ(program.out, c.console);
    // Neither listing wrote a member: the program's run is the only writer.
    EXPECT_EQ(listTree(dir / "out").size(), 4u);
    EXPECT_EQ(listTree(dir.path()).size(), 5u);
  }
}

TEST(ToolInspect, DamagedTrailerHeadsAreWarnedOf) {
  TempDir dir;
  std::vector<std::uint8_t> archive = writeArchive(twoMembers(), {note(2, "About B")});
  // Three bytes of garbage in front of the first record head.
  const std::size_t trailer = archive.size() - 2 - 7 - kTrailerHeadBytes;
  archive.insert(archive.begin() + static_cast<std::ptrdiff_t>(trailer), {0x11, 0x22, 0x33});
  const std::string file = write(dir, "T.ARC", archive);
  ProcessResult r = sfxtool({"list", file, "--json"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "sfxtool: warning: damaged trailer record: 3 bytes skipped before the next record\n");
  const Json doc = parseJson(r.out);
  ASSERT_EQ(doc["members"].items[1]["notes"].items.size(), 1u);
  EXPECT_EQ(doc["members"].items[1]["notes"].items[0].text, "About B");
}

// --- Damage. ---

TEST(ToolInspect, DamagedMemberIsReported) {
  TempDir dir;
  std::vector<MemberSpec> members = twoMembers();
  members[0].crc ^= 0x0101;
  const std::string file = write(dir, "D.ARC", writeArchive(members));
  ProcessResult test = sfxtool({"test", file}, dir.path());
  EXPECT_EQ(test.exitCode, 1);
  EXPECT_EQ(test.out, "A.TXT         CRC mismatch\nB.TXT         OK\nTested 2 members: 1 OK, 1 CRC mismatch.\n");

  TempDir out;
  ProcessResult extract = sfxtool({"extract", file, "-d", out.path()}, dir.path());
  EXPECT_EQ(extract.exitCode, 1);
  EXPECT_EQ(extract.out, "Expanding " + out / "A.TXT failed.\nExpanding " + out / "B.TXT Finished.\n");
  EXPECT_EQ(extract.err, "sfxtool: " + out / "A.TXT: CRC mismatch, file damaged; not written\n");
  EXPECT_EQ(listTree(out.path()), (std::map<std::string, std::string>{{"B.TXT", "second"}}));
}

// The names' column is as wide as the widest name shown, escapes and all,
// of the members tested: found from the headers alone where the trailer
// holds nothing, and by a run over the headers and the trailer where it
// holds a note.
TEST(ToolInspect, TestLinesUpTheNamesItShows) {
  TempDir dir;
  const std::vector<MemberSpec> members{storedMember("A.TXT", test::bytesOf("a")),
                                        storedMember("\x01\x02\x03\x04" "ABCDEFGH", test::bytesOf("b"))};
  // Control bytes in a name shown as escapes; the program refuses it.
  const std::string wide = "A.TXT                     OK\n\\x01\\x02\\x03\\x04ABCDEFGH  name refused\n";
  for (const bool note : {false, true}) {
    SCOPED_TRACE(note);
    const std::string file =
        write(dir, "W.ARC", writeArchive(members, note ? std::vector<TrailerSpec>{{kRecordNote, 1, test::bytesOf("n")}}
                                                       : std::vector<TrailerSpec>{}));
    ProcessResult all = sfxtool({"test", file}, dir.path());
    EXPECT_EQ(all.out, wide + "Tested 2 members: 1 OK, 1 not checked.\n");
    ProcessResult one = sfxtool({"test", file, "-x", "*GH"}, dir.path());
    EXPECT_EQ(one.out, "A.TXT         OK\nTested 1 member: 1 OK.\n");
  }
}

TEST(ToolInspect, TestSaysWhenAMemberGivesAnotherSizeThanItsHeaderStates) {
  // Only a note: the bar merely stays full, and the CRC decides.
  TempDir dir;
  std::vector<MemberSpec> members = twoMembers();
  members[0].unpackedSize += 5;
  members[1].unpackedSize = 0;
  members[1].crc ^= 0x0101;
  const std::string file = write(dir, "S.ARC", writeArchive(members));
  ProcessResult test = sfxtool({"test", file}, dir.path());
  EXPECT_EQ(test.exitCode, 1);
  EXPECT_EQ(test.out, "A.TXT         OK\nB.TXT         CRC mismatch\nTested 2 members: 1 OK, 1 CRC mismatch.\n");
  EXPECT_EQ(test.err, "sfxtool: warning: A.TXT: 14 bytes where its header states 19\n"
                      "sfxtool: warning: B.TXT: 6 bytes where its header states 0\n");
}

TEST(ToolInspect, DamagedHeadersMakeTheTestFail) {
  TempDir dir;
  std::vector<std::uint8_t> archive = writeArchive(twoMembers());
  // Seven bytes of garbage in front of the second header.
  std::vector<std::uint8_t> skipped = archive;
  const std::size_t second = kMemberHeaderBytes + 14;
  skipped.insert(skipped.begin() + static_cast<std::ptrdiff_t>(second), 7, 0x33);
  // No end marker and no trailer behind the last member.
  std::vector<std::uint8_t> cut = archive;
  cut.resize(cut.size() - 4);
  struct Case {
    std::string file;
    std::string warning;
  };
  const Case cases[] = {
      {write(dir, "SKIP.ARC", skipped), "damaged header: 7 bytes skipped before B.TXT"},
      {write(dir, "CUT.ARC", cut), "the archive ends without its end marker"},
  };
  for (const Case& c : cases) {
    ProcessResult test = sfxtool({"test", c.file}, dir.path());
    EXPECT_EQ(test.exitCode, 1) << c.file;
    // The report on standard output, the damage on standard error.
    EXPECT_EQ(test.out, "A.TXT         OK\nB.TXT         OK\nTested 2 members: 2 OK.\n") << c.file;
    EXPECT_EQ(test.err, "sfxtool: warning: " + c.warning + "\nsfxtool: " + c.file +
                            " is damaged: members may be missing\n")
        << c.file;
    ProcessResult list = sfxtool({"list", c.file}, dir.path());
    EXPECT_EQ(list.exitCode, 0) << c.file;
    EXPECT_NE(list.err.find("sfxtool: warning: "), std::string::npos) << c.file;
  }
}

TEST(ToolInspect, FilesOfNoKindAreRefusedAndNothingIsWritten) {
  TempDir dir;
  const std::vector<std::uint8_t> archive = writeArchive(twoMembers());
  std::vector<std::uint8_t> noArchive = dosExecutable(600, {});
  const std::string unjoined = stringOf(tool::loadStubImage(sfxImage()));
  // A second signature inside the image, in front of the archive.
  std::string twice = stringOf(tool::joinStub(tool::loadStubImage(sfxImage()), archive, "TWICE.EXE"));
  const std::size_t record = twice.find(std::string(std::begin(kStubSignature), std::end(kStubSignature)));
  ASSERT_NE(record, std::string::npos);
  twice.replace(record + 64, sizeof kStubSignature, std::string(std::begin(kStubSignature), std::end(kStubSignature)));
  const std::pair<std::string, std::string> files[] = {
      {"TEXT.TXT", "just some text\n"},
      {"EMPTY.BIN", ""},
      {"DOSONLY.EXE", stringOf(noArchive)},
      {"NOPAGES.EXE", std::string("MZ\x10\0\0\0", 6) + stringOf(archive)},
      {"UNJOINED", unjoined},
      {"TWICE.EXE", twice},
  };
  for (const auto& [name, bytes] : files) writeFile(dir / name, bytes);
  ::mkdir((dir / "FOLDER").c_str(), 0777);
  const auto before = listTree(dir.path());
  for (const std::string name : {"TEXT.TXT", "EMPTY.BIN", "DOSONLY.EXE", "NOPAGES.EXE", "UNJOINED", "TWICE.EXE",
                                 "FOLDER", "MISSING.EXE"}) {
    for (const std::string command : {"list", "test", "extract"}) {
      std::vector<std::string> arguments{command, name};
      if (command == "extract") arguments.insert(arguments.end(), {"-d", "out"});
      ProcessResult r = sfxtool(arguments, dir.path());
      EXPECT_EQ(r.exitCode, 2) << command << " " << name;
      EXPECT_EQ(r.out, "") << command << " " << name;
      EXPECT_EQ(r.err.rfind("sfxtool: ", 0), 0u) << command << " " << name << ": " << r.err;
    }
  }
  EXPECT_EQ(listTree(dir.path()), before);
  EXPECT_FALSE(fileExists(dir / "out"));
}

TEST(ToolInspect, ABareArchiveThatCarriesOurProgramIsStillBare) {
  TempDir dir;
  // A stored member that is itself a self-extracting file: its stub
  // signature inside the archive must not be taken for the file's own.
  const std::vector<std::uint8_t> inner = tool::joinStub(tool::loadStubImage(sfxImage()), writeArchive(twoMembers()),
                                                         "INNER.EXE");
  const std::vector<std::uint8_t> outer = writeArchive({storedMember("INNER.EXE", inner)});
  for (const std::string& file : {write(dir, "OUTER.ARC", outer), writeSelfExtractor(dir / "OUTER.EXE", outer)}) {
    ProcessResult r = sfxtool({"list", file, "--json"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json doc = parseJson(r.out);
    ASSERT_EQ(doc["members"].items.size(), 1u) << file;
    EXPECT_EQ(doc["members"].items[0]["name"].text, "INNER.EXE");
    EXPECT_EQ(sfxtool({"test", file}, dir.path()).exitCode, 0) << file;
  }
}

// --- Extraction stays inside DIR. ---

TEST(ToolInspect, ExtractKeepsEveryFileInsideDir) {
  TempDir root;
  ::mkdir((root / "dest").c_str(), 0777);
  const std::string names[] = {"..\\EVIL.TXT", "../EVIL.TXT", "/tmp/EVIL", "C:EVIL.TXT", "..", "SUB\\EVIL"};
  std::vector<MemberSpec> members;
  for (const std::string& n : names) members.push_back(storedMember(n, bytesOfText("bad")));
  // Good names under stored paths that try to climb out.
  const std::string paths[] = {"..\\", "\\..\\..\\", "C:\\", "/tmp/", "SUB\\..\\..\\", "\\OK\\"};
  std::vector<TrailerSpec> records;
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    members.push_back(storedMember("P" + std::to_string(i) + ".TXT", bytesOfText("good")));
    records.push_back(folder(static_cast<std::uint16_t>(std::size(names) + i + 1), paths[i]));
  }
  const std::string file = write(root, "ESC.ARC", writeArchive(members, records));
  const std::string dest = root / "dest";
  ProcessResult r = sfxtool({"extract", file, "-d", dest, "--paths"}, root.path());
  // Each refused member is a failure, told on its own; the others are
  // expanded.
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.out, "Expanding " + dest + "/OK/P5.TXT Finished.\n");
  std::string err;
  for (const std::string& n : names) err += "sfxtool: member " + n + " not written: its name would lead out of its folder\n";
  for (std::size_t i = 0; i < 5; ++i) {
    err += "sfxtool: member " + paths[i] + "P" + std::to_string(i) +
           ".TXT not written: its stored folder would lead out of " + dest + "\n";
  }
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(listTree(root.path()),
            (std::map<std::string, std::string>{{"ESC.ARC", readFile(file)}, {"dest/OK/P5.TXT", "good"}}));
  EXPECT_FALSE(fileExists("/tmp/EVIL"));

  // test refuses the same names without reading their data.
  ProcessResult t = sfxtool({"test", file}, root.path());
  EXPECT_EQ(t.exitCode, 0);
  // Each member with the folder stored for it.
  EXPECT_NE(t.out.find("..\\EVIL.TXT       name refused\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("\n\\OK\\P5.TXT        OK\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("Tested 12 members: 6 OK, 6 not checked.\n"), std::string::npos) << t.out;
}

TEST(ToolInspect, ExtractShowsNotesWithoutAsking) {
  TempDir dir;
  const std::string file = write(dir, "N.ARC", writeArchive(twoMembers(), {note(0, "Hello")}));
  TempDir out;
  ProcessResult r = sfxtool({"extract", file, "-d", out / "x/"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, 6), "Hello\n");
  EXPECT_EQ(r.out.find("Continue?"), std::string::npos);
  EXPECT_EQ(listTree(out.path()).size(), 2u);
}

// --- Lengths from damaged data never send a reader round in circles. ---

TEST(ToolInspect, LengthsPastTheLargestPositionEndTheWalk) {
  TempDir dir;
  std::vector<std::uint8_t> archive = writeArchive(twoMembers(), {{3, 1, {}}});
  // The unused record's length would bring a reader that wraps round at
  // 2^32 straight back to the record's own head.
  const std::size_t head = archive.size() - 2 - kTrailerHeadBytes;
  ASSERT_EQ(archive[head], kTrailerMarker);
  storeLe32(archive.data() + head + 4, 0xFFFFFFFFu - 7);
  const std::string bare = write(dir, "LOOP.ARC", archive);
  for (const std::string command : {"list", "test"}) {
    ProcessResult r = sfxtool({command, bare}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << command << r.err;
  }
  TempDir out;
  EXPECT_EQ(sfxtool({"extract", bare, "-d", out.path()}, dir.path()).exitCode, 0);
  SfxFixture f(archive);
  EXPECT_EQ(f.run({"out"}).exitCode, 0);
}

TEST(ToolInspect, PackedSizesPastTheLargestPositionEndTheWalk) {
  TempDir dir;
  // Headers of an unsupported method, so that no data is read, counted from
  // the archive's start: one at 0 and one at 2^31 + 28, each with the
  // largest packedSize. From the second, a reader whose positions wrap
  // round at 2^32 lands on the third, at 56, whose size leads back to the
  // second, and so on for ever. The files are sparse: only the program and
  // the headers take room.
  struct Placed {
    std::uint32_t at;
    std::uint32_t packedSize;
  };
  const Placed headers[] = {{0, 0x7FFFFFFF}, {56, 0x7FFFFFFF - 56}, {0x8000001C, 0x7FFFFFFF}};
  const std::vector<std::uint8_t> program = tool::joinStub(tool::loadStubImage(sfxImage()), {}, "WRAP.EXE");
  for (const std::string name : {"WRAP.ARC", "WRAP.EXE"}) {
    SCOPED_TRACE(name);
    const bool ours = name == "WRAP.EXE";
    const std::uint32_t base = ours ? static_cast<std::uint32_t>(program.size()) : 0;
    {
      std::ofstream out(dir / name, std::ios::binary);
      if (ours) out.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
      for (const Placed& p : headers) {
        MemberHeader h{kMemberMarker, 5, "W.BIN", p.packedSize, 0x21, 0, 0, 0};
        std::uint8_t raw[kMemberHeaderBytes];
        encodeMemberHeader(h, raw);
        out.seekp(base + p.at);
        out.write(reinterpret_cast<const char*>(raw), sizeof raw);
      }
      ASSERT_TRUE(out.good());
    }
    ::chmod((dir / name).c_str(), 0755);
    ProcessResult list = sfxtool({"list", name, "--json"}, dir.path());
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const Json doc = parseJson(list.out);
    ASSERT_EQ(doc["members"].items.size(), 2u);
    EXPECT_EQ(doc["members"].items[1]["headerOffset"].number, base + 0x8000001Cu);
    EXPECT_FALSE(doc["endMarker"].boolean);
    ProcessResult test = sfxtool({"test", name}, dir.path());
    EXPECT_EQ(test.exitCode, 1);
    EXPECT_EQ(test.out,
              "W.BIN         unsupported method 5\nW.BIN         unsupported method 5\n"
              "Tested 2 members: 0 OK, 2 not checked.\n");
    EXPECT_EQ(test.err, "sfxtool: warning: the archive ends without its end marker\nsfxtool: " + name +
                            " is damaged: members may be missing\n");
    TempDir out;
    // Members of a method without a decoder are not written: a failure.
    EXPECT_EQ(sfxtool({"extract", name, "-d", out.path()}, dir.path()).exitCode, 7);
    EXPECT_TRUE(listTree(out.path()).empty());
    if (ours) {
      // The self-extractor itself, which shares the readers and the run.
      ProcessResult r = runProgram({dir / name, "out"}, dir.path(), "", true);
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.out, "compression type 5 not supported.\r\ncompression type 5 not supported.\r\n"
                       "Warning!  Encountered bad archive header!\r\n");
    }
  }
}

TEST(ToolInspect, BadUsage) {
  TempDir dir;
  const std::string file = write(dir, "A.ARC", writeArchive(twoMembers()));
  const std::vector<std::string> cases[] = {
      {"list"}, {"list", file, "NONE.TXT"}, {"list", file, "--paths"}, {"test", file, "--paths"},
      {"extract", file, "-d"}, {"extract", file, "--dir="}, {"extract"}, {"extract", file, "--verbose"},
  };
  for (const auto& arguments : cases) {
    ProcessResult r = sfxtool(arguments, dir.path());
    EXPECT_EQ(r.exitCode, 2) << arguments.size();
    EXPECT_EQ(r.err.rfind("sfxtool: ", 0), 0u) << r.err;
  }
  ProcessResult help = sfxtool({"--help"}, dir.path());
  EXPECT_NE(help.out.find("sfxtool extract [-d DIR] [-o] [-n] [-j] [--paths] [-q] [-c] [-x PATTERN]\n"
                          "                  FILE [MEMBER...]"),
            std::string::npos);
  EXPECT_NE(help.out.find("  1  a member damaged"), std::string::npos);
}

}  // namespace
}  // namespace sfx::test
