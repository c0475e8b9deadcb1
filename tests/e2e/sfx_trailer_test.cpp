// Notes, "Continue?" and stored paths, through built self-extracting files.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "support/trailer_records.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;

std::vector<MemberSpec> members(int count) {
  std::vector<MemberSpec> m;
  for (int i = 1; i <= count; ++i) {
    m.push_back(storedMember("M" + std::to_string(i) + ".TXT", bytesOfText("member " + std::to_string(i))));
  }
  return m;
}

std::string lines(int from, int to, const std::string& dir = "out\\") {
  std::string s;
  for (int i = from; i <= to; ++i) s += goodLine(dir + "M" + std::to_string(i) + ".TXT");
  return s;
}

const std::string kQuestion = "Continue? [Y/N]:";
const std::string kWarning = "Warning!  Encountered bad archive header!\r\n";

TEST(SfxTrailer, EmptyTrailerAreas) {
  // FEh 00h alone, and no trailer bytes at all behind the end marker.
  std::vector<std::uint8_t> bare = writeArchive(members(2));
  bare.resize(bare.size() - 2);
  for (const auto& archive : {writeArchive(members(2)), bare}) {
    SfxFixture f(archive);
    ProcessResult r = f.run({"out", "/P"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, lines(1, 2));
  }
}

TEST(SfxTrailer, ArchiveNotesAskToContinue) {
  struct Case {
    std::vector<TrailerSpec> records;
    std::vector<std::string> arguments;
    std::string keys;
    std::string console;
    bool expanded;
  };
  const Case cases[] = {
      {{note(0, "")}, {"out"}, "y", "\r\n" + kQuestion + "y\r\n", true},
      {{note(0, "Hello")}, {"out"}, "Y", "Hello\r\n" + kQuestion + "Y\r\n", true},
      {{note(0, "Hello")}, {"out"}, "N", "Hello\r\n" + kQuestion + "N\r\n", false},
      {{note(0, "Hello")}, {"out"}, "n", "Hello\r\n" + kQuestion + "n\r\n", false},
      {{note(0, "Hello")}, {"out"}, "", "Hello\r\n" + kQuestion + "\r\n", false},
      {{note(0, "One"), note(0, "Two")}, {"out"}, "yy",
       "One\r\n" + kQuestion + "y\r\nTwo\r\n" + kQuestion + "y\r\n", true},
      {{note(0, "One"), note(0, "Two")}, {"out"}, "yn",
       "One\r\n" + kQuestion + "y\r\nTwo\r\n" + kQuestion + "n\r\n", false},
      {{note(0, "Hello")}, {"out", "/N"}, "", "Hello\r\n", true},
  };
  for (const Case& c : cases) {
    SfxFixture f(writeArchive(members(2), c.records));
    ProcessResult r = f.run(c.arguments, c.keys, c.keys.empty());
    EXPECT_EQ(r.exitCode, 0) << c.keys;
    EXPECT_EQ(r.out, c.console + (c.expanded ? lines(1, 2) : "")) << c.keys;
    EXPECT_EQ(fileExists(f / "out/M1.TXT"), c.expanded);
  }
}

TEST(SfxTrailer, MemberNotesComeBeforeTheirMember) {
  SfxFixture f(writeArchive(members(3), {note(2, "About two"), note(3, "About three"), folder(3, "SUB\\")}));
  ProcessResult r = f.run({"out", "/P"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, lines(1, 1) + "About two\r\n" + lines(2, 2) + "About three\r\n" +
                       goodLine("out\\SUB\\M3.TXT"));
  EXPECT_EQ(readFile(f / "out/SUB/M3.TXT"), "member 3");
}

TEST(SfxTrailer, LongNotesAreShownWhole) {
  std::string longNote;
  for (int i = 0; longNote.size() < 70000; ++i) longNote += "line " + std::to_string(i) + "\r\n";
  SfxFixture f(writeArchive(members(1), {note(1, longNote)}));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, longNote + "\r\n" + lines(1, 1));
}

TEST(SfxTrailer, UnusedTypesArePassedOver) {
  SfxFixture f(writeArchive(members(2), {{3, 1, bytesOfText("skip")},
                                         {200, 1, bytesOfText("me")},
                                         {255, 2, {}},
                                         note(2, "Two"),
                                         {7, 2, bytesOfText("more")}}));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, lines(1, 1) + "Two\r\n" + lines(2, 2));
}

TEST(SfxTrailer, StoredPathsUnderP) {
  SfxFixture f(writeArchive(members(4), {folder(1, ""), folder(2, "\\TOP\\LOW\\"), folder(3, "A\\\\B\\")}));
  ProcessResult r = f.run({"out", "/P"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine("out\\M1.TXT") + goodLine("out\\TOP\\LOW\\M2.TXT") +
                       goodLine("out\\A\\B\\M3.TXT") + goodLine("out\\M4.TXT"));
  EXPECT_EQ(readFile(f / "out/TOP/LOW/M2.TXT"), "member 2");
  EXPECT_EQ(readFile(f / "out/A/B/M3.TXT"), "member 3");
  // Without /P the paths are read and not used.
  SfxFixture g(writeArchive(members(2), {folder(2, "\\TOP\\LOW\\")}));
  EXPECT_EQ(g.run({"out"}).out, lines(1, 2));
}

TEST(SfxTrailer, StoredPathsThatLeaveTheDestinationAreRefused) {
  const char* paths[] = {"..\\", "A\\..\\..\\", "C:\\", "C:", "A/B\\", "\\..\\"};
  for (const char* p : paths) {
    SfxFixture f(writeArchive(members(1), {folder(1, p)}));
    const auto before = listTree(f.path());
    ProcessResult r = f.run({"out", "/P"});
    EXPECT_EQ(r.exitCode, 0) << p;
    EXPECT_EQ(r.out, std::string("Stored path ignored: ") + p + "\r\n" + lines(1, 1)) << p;
    auto after = listTree(f.path());
    EXPECT_EQ(after.size(), before.size() + 1) << p;
    EXPECT_EQ(after.count("out/M1.TXT"), 1u) << p;
  }
}

TEST(SfxTrailer, StoredFoldersAsTheProgramAndTheToolTakeThem) {
  // A "." names the folder it stands in and is passed over; only what leads
  // out is refused; a control character makes a folder no name on the disk
  // can be ("Could not open", the member passed over). The program under /P,
  // sfxtool extract --paths and sfxtool list agree on each.
  struct Case {
    std::string stored;
    std::string shown;  // the program's output for member 1
    const char* file;   // where member 1 lands below "out", or nullptr
  };
  const Case cases[] = {
      {".\\A\\", goodLine("out\\A\\M1.TXT"), "A/M1.TXT"},
      {"A\\.\\B\\", goodLine("out\\A\\B\\M1.TXT"), "A/B/M1.TXT"},
      {".\\", goodLine("out\\M1.TXT"), "M1.TXT"},
      {"\\.\\.\\A\\.\\", goodLine("out\\A\\M1.TXT"), "A/M1.TXT"},
      {".\\..\\", "Stored path ignored: .\\..\\\r\n" + goodLine("out\\M1.TXT"), "M1.TXT"},
      {"\x1b[2J\\", "Could not open out\\\x1b[2J\\M1.TXT\r\n", nullptr},
      {"A\\CR\r\\", "Could not open out\\A\\CR\r\\M1.TXT\r\n", nullptr},
      {"NL\n\\", "Could not open out\\NL\n\\M1.TXT\r\n", nullptr},
      {"DEL\x7f\\", "Could not open out\\DEL\x7f\\M1.TXT\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stored));
    SfxFixture f(writeArchive(members(2), {folder(1, c.stored)}));
    const ProcessResult r = f.run({"out", "/P"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.shown + lines(2, 2));
    std::map<std::string, std::string> expected = {{"M2.TXT", "member 2"}};
    if (c.file) expected[c.file] = "member 1";
    EXPECT_EQ(listTree(f / "out"), expected);

    // The tool writes a member into its stored folder or not at all.
    const bool used = c.shown.rfind("Expanding ", 0) == 0;
    const ProcessResult x =
        runProgram({sfxtoolProgram(), "extract", f / "TEST.EXE", "-d", "x", "--paths", "-q"}, f.path());
    EXPECT_EQ(x.exitCode, used ? 0 : 7) << x.err;
    std::map<std::string, std::string> extracted = {{"M2.TXT", "member 2"}};
    if (used) extracted[c.file] = "member 1";
    EXPECT_EQ(listTree(f / "x"), extracted);
    const ProcessResult l = runProgram({sfxtoolProgram(), "list", f / "TEST.EXE"}, f.path());
    EXPECT_EQ(l.out.find(" (refused)\n") != std::string::npos, !used) << l.out;
  }
}

TEST(SfxTrailer, RecordsOutOfOrderAndBeyondTheLastMember) {
  SfxFixture f(writeArchive(members(3), {note(2, "Two"), note(1, "One"), note(3, "Three")}));
  EXPECT_EQ(f.run({"out"}).out, lines(1, 1) + "Two\r\n" + lines(2, 3));
  SfxFixture g(writeArchive(members(2), {note(80, "Never")}));
  EXPECT_EQ(g.run({"out"}).out, lines(1, 2));
  // A record beyond the last member holds back every record behind it.
  SfxFixture h(writeArchive(members(4), {note(5, "Five"), note(3, "Three")}));
  EXPECT_EQ(h.run({"out"}).out, lines(1, 4));
}

TEST(SfxTrailer, DamagedFirstHeadWarnsAndScans) {
  // The walk is quiet only over member headers: a bad first trailer head
  // prints the warning, and the scan finds the note behind the damage.
  std::vector<std::uint8_t> archive = writeArchive(members(1), {note(1, "Found")});
  const std::size_t trailer = archive.size() - (8 + 5) - 2;
  archive.insert(archive.begin() + static_cast<long>(trailer), {0x11, 0x22, 0x33});
  SfxFixture f(archive);
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kWarning + "Skipped 3 bytes.\r\n" + "Found\r\n" + lines(1, 1));
}

TEST(SfxTrailer, TheScanPassesOverHeadsNoWriterWouldMake) {
  // Behind a damaged first head lies a look-alike head (FEh and seven bytes),
  // then the real note. The scan takes a look-alike only when it could be a
  // writer's: a type of 0 to 2, a member number other than FFFFh, a path no
  // longer than 79 bytes, and data that the file holds.
  const std::string found = "Found" + std::string(120, '.');  // room for any length below
  std::vector<std::uint8_t> archive = writeArchive(members(1), {note(1, found)});
  const std::size_t trailer = archive.size() - (8 + found.size()) - 2;
  // Bytes of the file behind a look-alike head placed in front of the note.
  const std::uint32_t behind = static_cast<std::uint32_t>(archive.size() - trailer);
  struct Case {
    const char* what;
    std::uint8_t type;
    std::uint16_t memberIndex;
    std::uint32_t length;
    bool taken;
  };
  const Case cases[] = {
      {"a type above 2", 3, 1, 0, false},
      {"type 255", 0xFF, 1, 0, false},
      {"member FFFFh", kRecordNote, 0xFFFF, 0, false},
      {"a path of 80 bytes", kRecordPath, 1, 80, false},
      {"a note one byte longer than the file", kRecordNote, 1, behind + 1, false},
      {"a note of 4 GB - 1", kRecordNote, 1, 0xFFFFFFFFu, false},
      {"an empty note for member 1", kRecordNote, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrailerHead head{kTrailerMarker, c.type, c.memberIndex, c.length};
    std::uint8_t raw[kTrailerHeadBytes];
    encodeTrailerHead(head, raw);
    std::vector<std::uint8_t> damaged = archive;
    damaged.insert(damaged.begin() + static_cast<long>(trailer), raw, raw + kTrailerHeadBytes);
    damaged.insert(damaged.begin() + static_cast<long>(trailer), 0x11);
    SfxFixture f(damaged);
    const ProcessResult r = f.run({"out"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.taken ? kWarning + "Skipped 1 bytes.\r\n" + "\r\n" + found + "\r\n" + lines(1, 1)
                             : kWarning + "Skipped 9 bytes.\r\n" + found + "\r\n" + lines(1, 1));
  }
}

TEST(SfxTrailer, NoteCutShortByTheEndOfTheFile) {
  std::vector<std::uint8_t> archive = writeArchive(members(1), {note(0, "Hello, world")});
  archive.resize(archive.size() - 2 - 7);  // FEh 00h and ", world" gone
  SfxFixture f(archive);
  ProcessResult r = f.run({"out"}, "y");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Hello\r\n" + kQuestion + "y\r\n" + lines(1, 1));
}

TEST(SfxTrailer, ANoteAndAPathForOneMember) {
  SfxFixture f(writeArchive(members(1), {note(1, "Note"), folder(1, "DIR\\")}));
  EXPECT_EQ(f.run({"out", "/P"}).out, "Note\r\n" + goodLine("out\\DIR\\M1.TXT"));
}

}  // namespace
}  // namespace sfx::test
