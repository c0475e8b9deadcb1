// The catalog that sfxtool list shows, read in-process by the program's run
// through the real platform layer: long records, the run's own order of the
// trailer records, damaged trailers and failing reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "archive/layout.h"
#include "support/fault_injection.h"
#include "support/json_reader.h"
#include "platform/posix_platform.h"
#include "support/test_support.h"
#include "support/trailer_records.h"
#include "tool/create/archive_writer.h"
#include "tool/errors.h"
#include "tool/inspect/catalog.h"
#include "tool/inspect/listing.h"

namespace sfx::tool {
namespace {

using test::note;
using test::TempDir;

struct Read {
  Catalog catalog;
  std::uint32_t reads;  // read calls the run and the reading past it made
};

// Reads the catalog of the bare archive `archive`, through the fault
// injector when `failRead` names a read to fail. The run's console goes
// nowhere.
Read catalogOf(const std::vector<std::uint8_t>& archive, std::uint32_t failRead = 0) {
  TempDir dir;
  test::writeFile(dir / "a.arc", test::stringOf(archive));
  std::FILE* sink = std::fopen("/dev/null", "r+");
  PosixPlatformOptions options;
  options.consoleOut = ::fileno(sink);
  options.consoleIn = ::fileno(sink);
  Read result{};
  try {
    PosixPlatform platform(options);
    FaultInjectingPlatform faulty(platform);
    faulty.failNth(FaultKind::Read, failRead, dos::kReadFault);
    result.catalog = readCatalog(faulty, dir / "a.arc", LocatedArchive{ArchiveKind::Bare, 0, 0, ""});
    result.reads = faulty.calls(FaultKind::Read);
  } catch (...) {
    std::fclose(sink);
    throw;
  }
  std::fclose(sink);
  return result;
}

std::vector<MemberSpec> members(int count) {
  std::vector<MemberSpec> m;
  for (int i = 1; i <= count; ++i) m.push_back(storedMember("M" + std::to_string(i), {'x'}));
  return m;
}


TEST(ToolInspectCatalog, LongNotesKeepTheirStartAndStoredPathsTheirField) {
  std::string longNote(kNoteKeptBytes + 70000, 'n');
  longNote[kNoteKeptBytes - 1] = 'L';
  const std::string longPath = std::string(79, 'P') + "TAIL";
  const Read r = catalogOf(writeArchive(
      members(2), {{kRecordNote, 1, test::bytesOf(longNote)}, {kRecordPath, 1, test::bytesOf(longPath)},
                   {kRecordNote, 2, test::bytesOf("after")}}));
  ASSERT_EQ(r.catalog.members.size(), 2u);
  const CatalogMember& first = r.catalog.members[0];
  ASSERT_EQ(first.notes.size(), 1u);
  EXPECT_EQ(first.notes[0].text.size(), kNoteKeptBytes);
  EXPECT_EQ(first.notes[0].text.back(), 'L');
  EXPECT_EQ(first.notes[0].length, longNote.size());
  EXPECT_EQ(first.storedPath, std::string(79, 'P'));
  // The records behind both are read from their right places.
  ASSERT_EQ(r.catalog.members[1].notes.size(), 1u);
  EXPECT_EQ(r.catalog.members[1].notes[0].text, "after");
  EXPECT_NE(renderTable(r.catalog).find("nL [... 70000 more bytes]\n"), std::string::npos);
  // The JSON tells the bytes left out beside each note's text.
  const LocatedArchive bare{ArchiveKind::Bare, 0, 0, ""};
  const test::Json json = test::parseJson(renderJson(r.catalog, bare, "a.arc"));
  EXPECT_EQ(json["members"].items[0]["notes"].items[0].text.size(), kNoteKeptBytes);
  EXPECT_EQ(test::jsonDifference(json["members"].items[0]["notesMissing"], test::parseJson("[70000]")), "");
  EXPECT_EQ(test::jsonDifference(json["members"].items[1]["notesMissing"], test::parseJson("[0]")), "");
  EXPECT_EQ(r.catalog.unreachableRecords, 0u);
  EXPECT_TRUE(catalogWarnings(r.catalog).empty());
}

TEST(ToolInspectCatalog, NotesCutShortByTheEndOfTheFile) {
  std::vector<std::uint8_t> archive = writeArchive(members(1), {note(1, "cut here")});
  archive.resize(archive.size() - 2 - 4);  // the closing FEh 00h and "here"
  const Read r = catalogOf(archive);
  ASSERT_EQ(r.catalog.members[0].notes.size(), 1u);
  EXPECT_EQ(r.catalog.members[0].notes[0].text, "cut ");
  EXPECT_EQ(r.catalog.members[0].notes[0].length, 8u);
  const test::Json json = test::parseJson(renderJson(r.catalog, LocatedArchive{ArchiveKind::Bare, 0, 0, ""}, "a.arc"));
  EXPECT_EQ(test::jsonDifference(json["members"].items[0]["notesMissing"], test::parseJson("[4]")), "");
}

TEST(ToolInspectCatalog, StoredPathsStopAtANulAndTheLastOneCounts) {
  const Read r = catalogOf(writeArchive(
      members(1), {{kRecordPath, 1, test::bytesOf("FIRST\\")}, {kRecordPath, 1, test::bytesOf(std::string("A\\\0B", 4))}}));
  EXPECT_TRUE(r.catalog.members[0].hasPath);
  EXPECT_EQ(r.catalog.members[0].storedPath, "A\\");
}

// A record waits until the run's count of members reaches its number; one
// that the count has passed, or never reaches, hides every record behind it.
TEST(ToolInspectCatalog, RecordsAreHandledWhereTheRunMeetsThem) {
  struct Case {
    const char* what;
    int members;
    std::vector<TrailerSpec> records;
    std::vector<std::string> archiveNotes;
    std::vector<std::vector<std::string>> memberNotes;  // per member
    std::uint32_t unreachable;
  };
  const Case cases[] = {
      {"a record beyond the last member hides the one behind it", 4, {note(5, "five"), note(3, "three")},
       {}, {{}, {}, {}, {}}, 2},
      {"a passed number hides the records behind it", 3, {note(2, "two"), note(1, "one"), note(3, "three")},
       {}, {{}, {"two"}, {}}, 2},
      {"in order, all are handled", 3, {note(0, "all"), note(1, "one"), note(1, "uno"), note(3, "three")},
       {"all"}, {{"one", "uno"}, {}, {"three"}}, 0},
      {"a path for the archive has no effect", 1, {{kRecordPath, 0, test::bytesOf("TOP\\")}, note(0, "hi")},
       {"hi"}, {{}}, 0},
      {"an archive note after a member's is never shown", 2, {note(1, "one"), note(0, "late")}, {},
       {{"one"}, {}}, 1},
      {"no members", 0, {note(0, "hi"), note(1, "one"), note(2, "two")}, {"hi"}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = catalogOf(writeArchive(members(c.members), c.records));
    std::vector<std::string> archiveNotes;
    for (const NoteText& n : r.catalog.notes) archiveNotes.push_back(n.text);
    EXPECT_EQ(archiveNotes, c.archiveNotes);
    std::vector<std::vector<std::string>> memberNotes;
    for (const CatalogMember& m : r.catalog.members) {
      memberNotes.emplace_back();
      for (const NoteText& n : m.notes) memberNotes.back().push_back(n.text);
      EXPECT_FALSE(m.hasPath);
    }
    EXPECT_EQ(memberNotes, c.memberNotes);
    EXPECT_EQ(r.catalog.unreachableRecords, c.unreachable);
  }
}

TEST(ToolInspectCatalog, DamagedTrailerHeadsAreReportedAndScannedPast) {
  std::vector<std::uint8_t> archive = writeArchive(members(2), {note(2, "two")});
  // Three bytes of garbage in front of the first record head.
  const std::size_t trailer = archive.size() - 2 - kTrailerHeadBytes - 3;
  archive.insert(archive.begin() + static_cast<std::ptrdiff_t>(trailer), {0x11, 0x22, 0x33});
  const Read r = catalogOf(archive);
  ASSERT_EQ(r.catalog.members[1].notes.size(), 1u);
  EXPECT_EQ(r.catalog.members[1].notes[0].text, "two");
  EXPECT_TRUE(r.catalog.endMarker);
  EXPECT_EQ(catalogWarnings(r.catalog),
            std::vector<std::string>{"damaged trailer record: 3 bytes skipped before the next record"});

  // Behind a record the run never reaches, the damage is found all the
  // same, and a head with no other behind it loses what follows.
  std::vector<std::uint8_t> hidden = writeArchive(members(1), {note(9, "nine"), note(1, "one")});
  hidden[hidden.size() - 2 - kTrailerHeadBytes - 3] = 0x00;  // the marker of the second head
  const Read h = catalogOf(hidden);
  EXPECT_TRUE(h.catalog.members[0].notes.empty());
  EXPECT_EQ(h.catalog.unreachableRecords, 1u);
  EXPECT_EQ(catalogWarnings(h.catalog),
            (std::vector<std::string>{
                "damaged trailer record: no record found behind it",
                "1 trailer records out of order or beyond the last member; they are never shown"}));
}

TEST(ToolInspectCatalog, LongPathsFromOurRecordsAreToldEscapedAndRefusedAsExtractionWould) {
  // Member 1 has a note, so it is told before the run takes its records.
  tool::MemberFields hostile;
  hostile.path = "\x1B]0;x\x07/../up.txt";
  tool::MemberFields plain;
  plain.path = "Docs/Read Me.txt";
  const std::vector<std::uint8_t> archive = writeArchive(
      members(3), {note(1, "one"), test::ours(tool::memberRecord(1, hostile)), test::ours(tool::memberRecord(2, plain)),
                   note(3, "three"), test::spoiled(tool::memberRecord(3, plain))});
  const Read r = catalogOf(archive);
  ASSERT_EQ(r.catalog.members.size(), 3u);
  EXPECT_EQ(r.catalog.members[0].longPath, hostile.path);
  EXPECT_EQ(r.catalog.members[1].longPath, plain.path);
  EXPECT_EQ(r.catalog.members[2].longPath, "");  // its record fails its check: as if not there
  const std::string table = renderTable(r.catalog);
  EXPECT_NE(table.find("\nup.txt        2 stored"), std::string::npos) << table;
  EXPECT_NE(table.find("  \\x1B]0;x\\x07/../ (refused)\n  note: one\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\nRead Me.txt   2 stored"), std::string::npos) << table;
  EXPECT_NE(table.find("\nM3            2 stored"), std::string::npos) << table;
  const test::Json json = test::parseJson(renderJson(r.catalog, LocatedArchive{ArchiveKind::Bare, 0, 0, ""}, "a.arc"));
  EXPECT_EQ(json["members"].items[0]["longPath"].text, hostile.path);
  EXPECT_TRUE(json["members"].items[0]["longPathRefused"].boolean);
  EXPECT_FALSE(json["members"].items[1]["longPathRefused"].boolean);
  EXPECT_EQ(json["members"].items[2]["longPath"].kind, test::Json::Kind::Null);
}

TEST(ToolInspectCatalog, EveryFailingReadIsAnIoError) {
  const std::vector<std::uint8_t> archive =
      writeArchive(members(2), {note(1, "one"), note(5, "never"), note(2, "hidden")});
  const Read clean = catalogOf(archive);
  EXPECT_EQ(clean.catalog.unreachableRecords, 2u);
  // Reads of headers, member data and records, those behind the run's last
  // record among them.
  ASSERT_GT(clean.reads, 10u);
  for (std::uint32_t n = 1; n <= clean.reads; ++n) EXPECT_THROW(catalogOf(archive, n), IoError) << n;
  EXPECT_NO_THROW(catalogOf(archive, clean.reads + 1));

  // The same where a member's long path is read ahead of its records.
  tool::MemberFields fields;
  fields.path = "Docs/Read Me.txt";
  const std::vector<std::uint8_t> ahead =
      writeArchive(members(2), {note(1, "one"), test::ours(tool::memberRecord(1, fields)), note(2, "two")});
  const Read read = catalogOf(ahead);
  EXPECT_EQ(read.catalog.members[0].longPath, fields.path);
  for (std::uint32_t n = 1; n <= read.reads; ++n) EXPECT_THROW(catalogOf(ahead, n), IoError) << n;
  EXPECT_NO_THROW(catalogOf(ahead, read.reads + 1));
}

TEST(ToolInspectCatalog, HeadersFoundByTheScanCarryTheBytesSkipped) {
  std::vector<std::uint8_t> archive = writeArchive(members(2));
  archive.insert(archive.begin(), {'j', 'u', 'n', 'k'});
  const std::size_t end = archive.size() - 2 - 2;
  archive.insert(archive.begin() + static_cast<std::ptrdiff_t>(end), {'z', 'z'});
  const Read r = catalogOf(archive);
  ASSERT_EQ(r.catalog.members.size(), 2u);
  EXPECT_EQ(r.catalog.members[0].headerOffset, 4u);
  EXPECT_EQ(r.catalog.members[0].skippedBytes, 4u);
  EXPECT_EQ(r.catalog.members[1].headerOffset, 4u + 30u);
  EXPECT_EQ(r.catalog.members[1].skippedBytes, 0u);
  EXPECT_TRUE(r.catalog.endMarker);
  EXPECT_EQ(r.catalog.endOffset, 4u + 30u + 30u + 2u);
  EXPECT_EQ(catalogWarnings(r.catalog),
            (std::vector<std::string>{"damaged header: 4 bytes skipped before member 1 (M1)",
                                      "damaged header: 2 bytes skipped before the end marker"}));
}

TEST(ToolInspectCatalog, NothingIsWritten) {
  // The run's output files would go to the current folder.
  TempDir here;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  const Read r = catalogOf(writeArchive(members(2), {{kRecordPath, 2, test::bytesOf("SUB\\")}}));
  std::filesystem::current_path(saved);
  EXPECT_EQ(r.catalog.members.size(), 2u);
  EXPECT_TRUE(test::listTree(here.path()).empty());
}

}  // namespace
}  // namespace sfx::tool
