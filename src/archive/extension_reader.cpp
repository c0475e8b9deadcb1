#include "archive/extension_reader.h"

#include "archive/member_reader.h"
#include "control/console.h"

namespace sfx {

namespace {

// Reads `count` bytes at the trailer handle's position. False after a read
// error, which it has reported as every read error is.
bool readOrReport(RunState& run, std::uint8_t* into, std::uint32_t count, std::uint32_t& got) {
  const int error = run.sys.read(run.trailerHandle, into, count, got);
  if (error == dos::kOk) return true;
  reportDosError(run, error);
  return false;
}

// The head at the cursor, or false where the records end for the cursor:
// the end record, the end of the file, a read error, or a head without its
// marker (the plain reader makes what it can of damage; ours end there).
bool headAt(RunState& run, TrailerHead& head) {
  std::uint8_t raw[kTrailerHeadBytes];
  std::uint32_t got = 0;
  run.sys.seek(run.trailerHandle, run.extensions.at, SeekOrigin::FromStart);
  if (!readOrReport(run, raw, kTrailerHeadBytes, got) || got < kTrailerHeadBytes) return false;
  head = decodeTrailerHead(raw);
  return head.marker == kTrailerMarker && head.type != kRecordEnd;
}

// Reads the data of the record of our type at the cursor, whose head is
// read, and checks it. True for a record of ours.
bool checkedRecord(RunState& run, const TrailerHead& head, ExtensionRecord& record) {
  ExtensionCursor& c = run.extensions;
  const std::uint32_t want = head.length < sizeof c.data ? head.length : static_cast<std::uint32_t>(sizeof c.data);
  std::uint32_t got = 0;
  if (!readOrReport(run, c.data, want, got)) {
    c.at = 0;
    return false;
  }
  return readExtensionRecord(head, c.data, got, record) == RecordOutcome::Found;
}

}  // namespace

void startExtensionRecords(RunState& run, std::uint32_t trailerAt) {
  run.extensions.at = trailerAt;
  run.extensions.heldIndex = kNoRecord;
}

bool nextExtensionRecord(RunState& run, std::uint16_t index, ExtensionRecord& record) {
  ExtensionCursor& c = run.extensions;
  if (c.heldIndex != kNoRecord) {
    if (c.heldIndex > index) return false;
    const bool mine = c.heldIndex == index;
    c.heldIndex = kNoRecord;
    if (mine) {
      record = c.held;
      return true;
    }
  }
  if (c.at == 0) return false;
  const std::uint32_t back = filePosition(run, run.trailerHandle);
  bool found = false;
  TrailerHead head{};
  while (c.at != 0 && !found && c.heldIndex == kNoRecord) {
    if (!headAt(run, head)) {
      c.at = 0;
      break;
    }
    const std::uint64_t next = std::uint64_t{c.at} + kTrailerHeadBytes + head.length;
    // A record of a member already passed is passed over unread.
    ExtensionRecord checked{};
    if (head.type == kExtensionRecordType && head.memberIndex >= index && head.memberIndex != kNoRecord &&
        checkedRecord(run, head, checked)) {
      if (head.memberIndex == index) {
        record = checked;
        found = true;
      } else {
        c.held = checked;
        c.heldIndex = head.memberIndex;
      }
    }
    if (c.at != 0) c.at = next <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(next) : 0;
  }
  run.sys.seek(run.trailerHandle, back, SeekOrigin::FromStart);
  return found;
}

}  // namespace sfx
