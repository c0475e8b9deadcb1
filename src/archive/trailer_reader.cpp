#include "archive/trailer_reader.h"

#include "archive/extension_reader.h"
#include "archive/member_reader.h"
#include "control/console.h"

namespace sfx {

namespace {

constexpr std::uint32_t kStoredPathLimit = kStoredPathBytes - 1;

bool noRecord(RunState& run) {
  run.pendingRecord.memberIndex = kNoRecord;
  return false;
}

// True when the file holds `length` bytes behind the current position; the
// position is left as it was.
bool fitsInFile(RunState& run, std::uint32_t length) {
  if (length == 0) return true;
  Platform& sys = run.sys;
  const Handle h = run.trailerHandle;
  const std::uint32_t here = filePosition(run, h);
  if (length - 1 > 0xFFFFFFFFu - here) return false;
  sys.seek(h, static_cast<std::int64_t>(here) + length - 1, SeekOrigin::FromStart);
  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  const int error = sys.read(h, &byte, 1, got);
  sys.seek(h, here, SeekOrigin::FromStart);
  return error == dos::kOk && got == 1;
}

// A head found by the scan is taken only when it looks like one a writer
// would make: a type this program handles, a member number that can be
// pending, and data that the file holds (a path no longer than its field).
bool acceptCandidate(RunState& run, const TrailerHead& head) {
  if (head.type > kRecordPath) return false;
  if (head.memberIndex == kNoRecord) return false;
  if (head.type == kRecordPath && head.length > kStoredPathLimit) return false;
  return fitsInFile(run, head.length);
}

// How the reader reads. Handling: as the run handles the records, warnings
// printed and the observer told. Ahead: as it reads a member's records
// ahead, neither (both come when the records are handled). A read error is
// reported in both.
enum class Reading : std::uint8_t { Handling, Ahead };

// Scans for the next acceptable head behind a damaged one whose marker was
// at `start`. True with pendingRecord filled and the position behind the
// head; false when the file ends or a read fails first.
bool resynchronise(RunState& run, std::uint32_t start, Reading reading) {
  Platform& sys = run.sys;
  const Handle h = run.trailerHandle;
  const bool aloud = reading == Reading::Handling;
  if (aloud) printLine(run, "Warning!  Encountered bad archive header!");
  sys.seek(h, run.afterMarkerPosition, SeekOrigin::FromStart);
  for (;;) {
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    int error = sys.read(h, &byte, 1, got);
    if (error != dos::kOk) {
      reportDosError(run, error);
      return false;
    }
    if (got == 0) return false;
    if (byte != kTrailerMarker) continue;

    const std::uint32_t marker = filePosition(run, h) - 1;
    run.afterMarkerPosition = marker + 1;
    std::uint8_t raw[kTrailerHeadBytes];
    raw[0] = kTrailerMarker;
    error = sys.read(h, raw + 1, kTrailerHeadBytes - 1, got);
    if (error != dos::kOk) {
      reportDosError(run, error);
      return false;
    }
    if (got < kTrailerHeadBytes - 1) return false;
    const TrailerHead candidate = decodeTrailerHead(raw);
    if (!acceptCandidate(run, candidate)) {
      sys.seek(h, marker + 1, SeekOrigin::FromStart);
      continue;
    }
    if (aloud) {
      printText(run, "Skipped ");
      printNumber(run, marker - start);
      printLine(run, " bytes.");
    }
    run.pendingRecord = candidate;
    return true;
  }
}

// Reads the next record head of type 1 or 2 into pendingRecord, as
// readTrailerRecord does.
bool readHead(RunState& run, Reading reading) {
  Platform& sys = run.sys;
  const Handle h = run.trailerHandle;
  const bool aloud = reading == Reading::Handling;
  for (;;) {
    const std::uint32_t start = filePosition(run, h);
    run.afterMarkerPosition = start + 1;
    std::uint8_t raw[kTrailerHeadBytes];
    std::uint32_t got = 0;
    const int error = sys.read(h, raw, kTrailerHeadBytes, got);
    if (error != dos::kOk) {
      reportDosError(run, error);
      return noRecord(run);
    }
    if (got < kTrailerHeadBytes) return noRecord(run);
    run.pendingRecord = decodeTrailerHead(raw);
    if (run.pendingRecord.marker != kTrailerMarker) {
      const bool found = resynchronise(run, start, reading);
      // An accepted head's marker lies one in front of afterMarkerPosition.
      if (aloud) run.observer().trailerResynchronised(run, found, found ? run.afterMarkerPosition - 1 - start : 0);
      if (!found) return noRecord(run);
    }
    switch (run.pendingRecord.type) {
      case kRecordEnd:
        return noRecord(run);
      case kRecordNote:
      case kRecordPath:
        if (aloud) run.observer().trailerRecordRead(run);
        return true;
      default:
        // Records this program does not use are passed over unread.
        sys.seek(h, run.pendingRecord.length, SeekOrigin::FromCurrent);
        break;
    }
  }
}

// Shows a note's text in pieces through the input buffer. False after a
// read error, which it has reported.
bool showNoteText(RunState& run) {
  TrailerHead& record = run.pendingRecord;
  run.observer().noteStarting(run);
  // The whole note is one piece of text, whatever the pieces it is read in.
  beginNote(run);
  while (record.length > 0) {
    const std::uint32_t room = static_cast<std::uint32_t>(run.inputSize) - 1;
    const std::uint32_t want = record.length < room ? record.length : room;
    std::uint32_t got = 0;
    const int error = run.sys.read(run.trailerHandle, run.inputBuffer, want, got);
    if (error != dos::kOk) {
      endNote(run);
      reportDosError(run, error);
      return false;
    }
    if (got == 0) break;  // cut short by the end of the file
    run.observer().noteText(run, run.inputBuffer, got);
    run.inputBuffer[got] = 0;
    record.length -= got;
    printText(run, reinterpret_cast<const char*>(run.inputBuffer));
  }
  endNote(run);
  printText(run, "\r\n");
  return true;
}

// Reads the pending stored path into `into`, which has room for
// kStoredPathBytes. A path longer than its field keeps its first 79 bytes,
// and the rest is passed over. Returns 0 or the read error.
int readPathInto(RunState& run, char* into) {
  const std::uint32_t length = run.pendingRecord.length;
  const std::uint32_t want = length < kStoredPathLimit ? length : kStoredPathLimit;
  std::uint32_t got = 0;
  const int error = run.sys.read(run.trailerHandle, reinterpret_cast<std::uint8_t*>(into), want, got);
  if (error != dos::kOk) return error;
  into[got] = '\0';
  if (length > want) run.sys.seek(run.trailerHandle, length - want, SeekOrigin::FromCurrent);
  return dos::kOk;
}

// Reads the pending stored path into storedPath. False after a read error,
// which it has reported.
bool readStoredPath(RunState& run) {
  const int error = readPathInto(run, run.storedPath);
  if (error != dos::kOk) {
    reportDosError(run, error);
    return false;
  }
  run.observer().storedPathRead(run);
  return true;
}

// True when the pending record belongs to member memberIndex. No record
// pending matches nothing, not even a member numbered FFFFh in an archive of
// more members than the numbers can tell apart.
bool pendingForThisMember(const RunState& run) {
  return run.pendingRecord.memberIndex != kNoRecord && run.pendingRecord.memberIndex == run.memberIndex;
}

// Reads the records of member memberIndex ahead, from the pending one on,
// and tells the observer the stored path they leave the member with. The
// trailer handle, pendingRecord and afterMarkerPosition are left as they
// were, for the records to be handled. A read error, reported, ends the
// look; the records are handled all the same, as far as they can be read.
void tellRecordsAhead(RunState& run) {
  const TrailerHead pending = run.pendingRecord;
  const std::uint32_t after = run.afterMarkerPosition;
  const std::uint32_t here = filePosition(run, run.trailerHandle);
  char path[kStoredPathBytes];
  bool found = false;
  while (pendingForThisMember(run)) {
    if (run.pendingRecord.type == kRecordNote) {
      run.sys.seek(run.trailerHandle, run.pendingRecord.length, SeekOrigin::FromCurrent);
    } else if (const int error = readPathInto(run, path); error == dos::kOk) {
      found = true;
    } else {
      reportDosError(run, error);
      break;
    }
    if (!readHead(run, Reading::Ahead)) break;
  }
  run.pendingRecord = pending;
  run.afterMarkerPosition = after;
  run.sys.seek(run.trailerHandle, here, SeekOrigin::FromStart);
  run.observer().memberRecordsAhead(run, found ? path : nullptr);
}

}  // namespace

bool readTrailerRecord(RunState& run) { return readHead(run, Reading::Handling); }

bool nextQuietHeader(RunState& run) {
  if (readMemberHeader(run) != HeaderResult::Member) return false;
  // The header reader leaves afterMarkerPosition one past the header's marker.
  run.sys.seek(run.memberHandle, nextHeaderAt(run.afterMarkerPosition - 1, run.header.packedSize),
               SeekOrigin::FromStart);
  return true;
}

bool readFirstTrailerHead(RunState& run, std::uint32_t& trailerAt) {
  run.trailerHandle = run.memberHandle;
  run.sys.seek(run.trailerHandle, static_cast<std::int64_t>(run.afterMarkerPosition) + 1,
               SeekOrigin::FromStart);
  trailerAt = run.afterMarkerPosition + 1;
  run.memberIndex = 0;
  readTrailerRecord(run);
  return run.pendingRecord.memberIndex == kNoRecord && run.afterMarkerPosition == trailerAt + 1;
}

bool walkToTrailer(RunState& run) {
  run.quietFlag = 1;
  while (nextQuietHeader(run)) {
  }
  run.quietFlag = 0;
  std::uint32_t trailerAt = 0;
  // Records of ours are looked for unless the first head already ended the
  // trailer: then there are none, and the look costs no read.
  const bool endedAtOnce = readFirstTrailerHead(run, trailerAt);
  startExtensionRecords(run, endedAtOnce ? 0 : trailerAt);
  return showNotes(run);
}

bool showNotes(RunState& run) {
  if (run.recordsAhead == 1 && pendingForThisMember(run)) tellRecordsAhead(run);
  for (;;) {
    TrailerHead& record = run.pendingRecord;
    if (!pendingForThisMember(run)) {
      ++run.memberIndex;
      return true;
    }
    if (record.type == kRecordNote) {
      if (!showNoteText(run)) {
        ++run.memberIndex;
        return true;
      }
      if (run.memberIndex == 0 && run.flagN == 0) {
        printText(run, "Continue?");
        if (!askYesNo(run)) return false;
      }
    } else if (!readStoredPath(run)) {
      ++run.memberIndex;
      return true;
    }
    readTrailerRecord(run);
  }
}

}  // namespace sfx
