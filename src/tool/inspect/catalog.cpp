#include "tool/inspect/catalog.h"

#include <algorithm>

#include "archive/member_reader.h"
#include "archive/trailer_reader.h"
#include "tool/errors.h"

namespace sfx::tool {

namespace {

constexpr std::uint32_t kLargestPosition = 0xFFFFFFFFu;
constexpr std::uint32_t kStoredPathLimit = kStoredPathBytes - 1;
constexpr std::uint32_t kReadPieceBytes = 65536;

void checkIo(const RunState& run) {
  if (run.exitCode.value >= ExitCode::kDosError) throw IoError(std::string("cannot read ") + run.ownPath);
}

// Where the header after one at `at` begins, or the largest position when
// its packed data reaches past it.
std::uint32_t nextHeaderAt(std::uint32_t at, std::uint32_t packedSize) {
  const std::uint64_t next = static_cast<std::uint64_t>(at) + kMemberHeaderBytes + packedSize;
  return next > kLargestPosition ? kLargestPosition : static_cast<std::uint32_t>(next);
}

// Moves the trailer handle `count` bytes on, unless that passes the largest
// position. False when it would.
bool skipData(RunState& run, std::uint32_t count) {
  const std::uint64_t to = static_cast<std::uint64_t>(filePosition(run, run.trailerHandle)) + count;
  if (to > kLargestPosition) return false;
  run.sys.seek(run.trailerHandle, static_cast<std::int64_t>(to), SeekOrigin::FromStart);
  return true;
}

// Reads up to `count` bytes of record data into `out`, piece by piece; the
// end of the file ends it early. Returns the count read.
std::uint32_t readData(RunState& run, std::uint32_t count, std::string& out) {
  std::uint8_t piece[kReadPieceBytes];
  std::uint32_t total = 0;
  while (total < count) {
    const std::uint32_t want = std::min(count - total, kReadPieceBytes);
    std::uint32_t got = 0;
    if (run.sys.read(run.trailerHandle, piece, want, got) != dos::kOk) {
      throw IoError(std::string("cannot read ") + run.ownPath);
    }
    if (got == 0) break;
    out.append(reinterpret_cast<const char*>(piece), got);
    total += got;
  }
  return total;
}

void walkHeaders(RunState& run, Catalog& catalog) {
  run.quietFlag = 1;
  std::uint32_t expected = run.payloadOffset;
  run.sys.seek(run.memberHandle, expected, SeekOrigin::FromStart);
  for (;;) {
    const HeaderResult result = readMemberHeader(run);
    checkIo(run);
    const std::uint32_t at = run.afterMarkerPosition - 1;
    if (result == HeaderResult::End) {
      catalog.endMarker = checkMemberHeader(run.header);
      catalog.endOffset = at;
      if (catalog.endMarker) catalog.skippedBeforeEnd = at - expected;
      break;
    }
    CatalogMember member;
    member.headerOffset = at;
    member.skippedBytes = at - expected;
    member.header = run.header;
    catalog.members.push_back(member);
    expected = nextHeaderAt(at, run.header.packedSize);
    run.sys.seek(run.memberHandle, expected, SeekOrigin::FromStart);
  }
  run.quietFlag = 0;
  // The records start where the program's walk starts them.
  run.trailerHandle = run.memberHandle;
  run.sys.seek(run.trailerHandle, static_cast<std::int64_t>(run.afterMarkerPosition) + 1, SeekOrigin::FromStart);
}

// Reads the data of the pending record. False when the records cannot go on.
bool readRecordData(RunState& run, NoteText& note, std::string& path) {
  const TrailerHead& record = run.pendingRecord;
  const std::uint32_t keep = record.type == kRecordNote ? std::min(record.length, kNoteKeptBytes)
                                                        : std::min(record.length, kStoredPathLimit);
  std::string& into = record.type == kRecordNote ? note.text : path;
  note.length = record.length;
  const std::uint32_t got = readData(run, keep, into);
  return got < keep || skipData(run, record.length - keep);
}

void readTrailer(RunState& run, Catalog& catalog) {
  run.memberIndex = 0;
  std::uint32_t running = 0;
  bool inOrder = true;
  while (readTrailerRecord(run)) {
    const TrailerHead record = run.pendingRecord;
    NoteText note{"", 0};
    std::string path;
    const bool more = readRecordData(run, note, path);
    if (inOrder && record.memberIndex < running) inOrder = false;
    if (!inOrder || record.memberIndex > catalog.members.size()) {
      ++catalog.unreachableRecords;
    } else {
      running = record.memberIndex;
      if (record.memberIndex == 0) {
        // A path for the archive as a whole has no effect.
        if (record.type == kRecordNote) catalog.notes.push_back(note);
      } else {
        CatalogMember& member = catalog.members[record.memberIndex - 1];
        if (record.type == kRecordNote) {
          member.notes.push_back(note);
        } else {
          // The program keeps the path up to its first NUL.
          member.hasPath = true;
          member.storedPath = path.substr(0, path.find('\0'));
        }
      }
    }
    if (!more) break;
  }
  checkIo(run);
}

}  // namespace

Catalog readCatalog(RunState& run) {
  Catalog catalog;
  const int error = run.sys.openForReading(SystemPath(run.ownPath), run.memberHandle);
  if (error != dos::kOk) throw IoError(std::string("cannot open ") + run.ownPath);
  walkHeaders(run, catalog);
  readTrailer(run, catalog);
  run.sys.close(run.memberHandle);
  run.memberHandle = run.trailerHandle = kNoHandle;
  return catalog;
}

}  // namespace sfx::tool
