#include "tool/inspect/header_walk.h"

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

bool endHeaderWalk(RunState& run) {
  run.quietFlag = 0;
  // A read error ended the walk: what the run makes of it is the run's.
  bool alone = run.exitCode.value == ExitCode::kSuccess;
  if (alone) {
    std::uint32_t trailerAt = 0;
    alone = readFirstTrailerHead(run, trailerAt) && run.exitCode.value == ExitCode::kSuccess;
  }
  run.sys.close(run.memberHandle);
  run.memberHandle = kNoHandle;
  run.trailerHandle = kNoHandle;
  return alone;
}

}  // namespace sfx::tool
