#include "archive/member_reader.h"

#include <cstring>

#include "control/console.h"

namespace sfx {

namespace {

// The largest file position; moves past it stop there.
constexpr std::uint32_t kLastPosition = 0xFFFFFFFFu;

HeaderResult resultOf(const MemberHeader& header) {
  return header.method == 0 ? HeaderResult::End : HeaderResult::Member;
}

}  // namespace

void clearMemberHeader(std::uint8_t raw[kMemberHeaderBytes]) {
  raw[0] = 0;
  std::memset(raw + 1, 0xFF, kMemberHeaderBytes - 1);
}

bool checkMemberHeader(const MemberHeader& header) {
  if (header.marker != kMemberMarker) return false;
  if (header.method > kHighestMethod) return false;
  if (header.method == 0) return true;
  if (static_cast<std::int16_t>(header.packedSize >> 16) < 0) return false;
  if ((header.unpackedSize >> 16) > (kMaxUnpackedSize >> 16)) return false;
  return true;
}

std::uint32_t filePosition(RunState& run, Handle handle) {
  return run.sys.seek(handle, 0, SeekOrigin::FromCurrent);
}

std::uint32_t nextHeaderAt(std::uint32_t headerAt, std::uint32_t packedSize) {
  const std::uint64_t next = static_cast<std::uint64_t>(headerAt) + kMemberHeaderBytes + packedSize;
  return next > kLastPosition ? kLastPosition : static_cast<std::uint32_t>(next);
}

HeaderResult readMemberHeader(RunState& run) {
  Platform& sys = run.sys;
  const Handle h = run.memberHandle;
  const std::uint32_t start = filePosition(run, h);
  std::uint8_t raw[kMemberHeaderBytes];
  clearMemberHeader(raw);
  if (start == kLastPosition) {
    // A packedSize that reached past the largest position left the handle
    // there. Nothing lies behind it, and a scan from one past it would wrap
    // round to the start of the file: the archive ends here, as at the end
    // of the file.
    run.afterMarkerPosition = kLastPosition;
    run.header = decodeMemberHeader(raw);
    if (run.quietFlag != 1) printLine(run, "Warning!  Encountered bad archive header!");
    return HeaderResult::End;
  }
  run.afterMarkerPosition = start + 1;

  std::uint32_t got = 0;
  int error = sys.read(h, raw, kMemberHeaderBytes, got);
  run.header = decodeMemberHeader(raw);
  if (error != dos::kOk) {
    reportDosError(run, error);
    return HeaderResult::End;
  }
  if (checkMemberHeader(run.header)) return resultOf(run.header);

  // A damaged header: look for the next marker byte that begins a header
  // passing the test, starting one byte behind the damaged one's marker.
  if (run.quietFlag != 1) printLine(run, "Warning!  Encountered bad archive header!");
  sys.seek(h, run.afterMarkerPosition, SeekOrigin::FromStart);
  for (;;) {
    std::uint8_t byte = 0;
    error = sys.read(h, &byte, 1, got);
    if (error != dos::kOk) {
      reportDosError(run, error);
      return HeaderResult::End;
    }
    if (got == 0) return HeaderResult::End;
    if (byte != kMemberMarker) continue;

    const std::uint32_t marker = filePosition(run, h) - 1;
    run.afterMarkerPosition = marker + 1;
    clearMemberHeader(raw);
    raw[0] = kMemberMarker;
    error = sys.read(h, raw + 1, kMemberHeaderBytes - 1, got);
    run.header = decodeMemberHeader(raw);
    if (error != dos::kOk) {
      reportDosError(run, error);
      return HeaderResult::End;
    }
    if (!checkMemberHeader(run.header)) {
      // A header may begin inside the bytes just read: go on right behind
      // this marker.
      sys.seek(h, marker + 1, SeekOrigin::FromStart);
      continue;
    }
    if (run.quietFlag != 1) {
      printText(run, "Skipped ");
      printNumber(run, marker - start);
      printLine(run, " bytes.");
    }
    return resultOf(run.header);
  }
}

}  // namespace sfx
