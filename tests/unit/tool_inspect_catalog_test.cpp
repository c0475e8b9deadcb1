// The catalog that sfxtool list shows, read in-process through the real
// platform layer: long records, damaged trailers and failing reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "archive/layout.h"
#include "support/fault_injection.h"
#include "platform/posix_platform.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/errors.h"
#include "tool/inspect/catalog.h"
#include "tool/inspect/listing.h"
#include "tool/inspect/run_target.h"

namespace sfx::tool {
namespace {

using test::TempDir;

struct Read {
  Catalog catalog;
  std::string console;  // what the readers printed
};

// Reads the catalog of the bare archive `archive`, through the fault
// injector when `fault` names a read to fail.
Read catalogOf(const std::vector<std::uint8_t>& archive, std::uint32_t failRead = 0) {
  TempDir dir;
  test::writeFile(dir / "a.arc", test::stringOf(archive));
  std::FILE* console = std::tmpfile();
  Read result;
  {
    PosixPlatformOptions options;
    options.consoleOut = ::fileno(console);
    PosixPlatform platform(options);
    FaultInjectingPlatform faulty(platform);
    faulty.failNth(FaultKind::Read, failRead, dos::kReadFault);
    auto run = std::make_unique<RunState>(faulty);
    pointRunAt(*run, dir / "a.arc", LocatedArchive{ArchiveKind::Bare, 0, 0, ""});
    result.catalog = readCatalog(*run);
  }
  std::fflush(console);
  std::rewind(console);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0) result.console.append(buffer, n);
  std::fclose(console);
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
  EXPECT_EQ(r.console, "");
}

TEST(ToolInspectCatalog, NotesCutShortByTheEndOfTheFile) {
  std::vector<std::uint8_t> archive = writeArchive(members(1), {{kRecordNote, 1, test::bytesOf("cut here")}});
  archive.resize(archive.size() - 2 - 4);  // the closing FEh 00h and "here"
  const Read r = catalogOf(archive);
  ASSERT_EQ(r.catalog.members[0].notes.size(), 1u);
  EXPECT_EQ(r.catalog.members[0].notes[0].text, "cut ");
  EXPECT_EQ(r.catalog.members[0].notes[0].length, 8u);
}

TEST(ToolInspectCatalog, StoredPathsStopAtANulAndTheLastOneCounts) {
  const Read r = catalogOf(writeArchive(
      members(1), {{kRecordPath, 1, test::bytesOf("FIRST\\")}, {kRecordPath, 1, test::bytesOf(std::string("A\\\0B", 4))}}));
  EXPECT_TRUE(r.catalog.members[0].hasPath);
  EXPECT_EQ(r.catalog.members[0].storedPath, "A\\");
}

TEST(ToolInspectCatalog, ADamagedTrailerHeadIsReportedAndScannedPast) {
  std::vector<std::uint8_t> archive = writeArchive(members(2), {{kRecordNote, 2, test::bytesOf("two")}});
  // Three bytes of garbage in front of the first record head.
  const std::size_t trailer = archive.size() - 2 - kTrailerHeadBytes - 3;
  archive.insert(archive.begin() + static_cast<std::ptrdiff_t>(trailer), {0x11, 0x22, 0x33});
  const Read r = catalogOf(archive);
  EXPECT_EQ(r.console, "Warning!  Encountered bad archive header!\r\nSkipped 3 bytes.\r\n");
  ASSERT_EQ(r.catalog.members[1].notes.size(), 1u);
  EXPECT_EQ(r.catalog.members[1].notes[0].text, "two");
  EXPECT_TRUE(r.catalog.endMarker);
}

TEST(ToolInspectCatalog, AFailingReadIsAnIoError) {
  const std::vector<std::uint8_t> archive = writeArchive(members(2), {{kRecordNote, 1, test::bytesOf("one")}});
  // Reads: header 1, header 2, the end marker, the record head, its data.
  for (std::uint32_t n = 1; n <= 5; ++n) EXPECT_THROW(catalogOf(archive, n), IoError) << n;
  EXPECT_NO_THROW(catalogOf(archive, 0));
}

TEST(ToolInspectCatalog, HeadersFoundByTheScanCarryTheBytesSkipped) {
  std::vector<std::uint8_t> archive = writeArchive(members(2));
  archive.insert(archive.begin(), {'j', 'u', 'n', 'k'});
  const Read r = catalogOf(archive);
  ASSERT_EQ(r.catalog.members.size(), 2u);
  EXPECT_EQ(r.catalog.members[0].headerOffset, 4u);
  EXPECT_EQ(r.catalog.members[0].skippedBytes, 4u);
  EXPECT_EQ(r.catalog.members[1].skippedBytes, 0u);
  EXPECT_EQ(catalogWarnings(r.catalog),
            std::vector<std::string>{"damaged header: 4 bytes skipped before member 1 (M1)"});
  // Quiet, as the program's own walk is.
  EXPECT_EQ(r.console, "");
}

}  // namespace
}  // namespace sfx::tool
