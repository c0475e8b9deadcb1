#include "tool/inspect/header_walk.h"

#include "archive/member_reader.h"
#include "archive/trailer_reader.h"

namespace sfx::tool {

bool startHeaderWalk(RunState& run) {
  Handle handle = kNoHandle;
  if (run.sys.openForReading(SystemPath(run.ownPath), handle) != dos::kOk) return false;
  run.memberHandle = handle;
  run.sys.seek(handle, run.payloadOffset, SeekOrigin::FromStart);
  // Quiet, as the run's own first walk to the trailer.
  run.quietFlag = 1;
  return true;
}

bool nextWalkedHeader(RunState& run) {
  if (readMemberHeader(run) != HeaderResult::Member) return false;
  // The header reader leaves afterMarkerPosition one past the header's
  // marker; the next header is looked for behind the member's data.
  run.sys.seek(run.memberHandle, nextHeaderAt(run.afterMarkerPosition - 1, run.header.packedSize),
               SeekOrigin::FromStart);
  return true;
}

bool endHeaderWalk(RunState& run) {
  run.quietFlag = 0;
  // A read error ended the walk: what the run makes of it is the run's.
  bool alone = run.exitCode.value == ExitCode::kSuccess;
  if (alone) {
    // The trailer's first head, looked at as the run looks at it: records
    // of ours are looked for only unless it ended the trailer at once.
    run.trailerHandle = run.memberHandle;
    run.sys.seek(run.trailerHandle, static_cast<std::int64_t>(run.afterMarkerPosition) + 1, SeekOrigin::FromStart);
    const std::uint32_t trailerAt = run.afterMarkerPosition + 1;
    run.memberIndex = 0;
    readTrailerRecord(run);
    alone = run.exitCode.value == ExitCode::kSuccess && run.pendingRecord.memberIndex == kNoRecord &&
            run.afterMarkerPosition == trailerAt + 1;
  }
  run.sys.close(run.memberHandle);
  run.memberHandle = kNoHandle;
  run.trailerHandle = kNoHandle;
  return alone;
}

}  // namespace sfx::tool
