/*
 * Looks past a note for the member's stored path with a second RunState on a handle of its own, so
 * the asking run keeps its position. That scratch run is set up on the first call and repositioned
 * on each one.
 */
#include "tool/inspect/path_ahead.h"

#include <algorithm>

#include "archive/trailer_reader.h"

namespace sfx::tool {

PathAhead::~PathAhead() {
  if (scratch_ && scratch_->trailerHandle != kNoHandle) scratch_->sys.close(scratch_->trailerHandle);
}

bool PathAhead::find(const RunState& run, bool& hasPath, std::string& storedPath) {
  if (!scratch_) {
    scratch_ = std::make_unique<RunState>(run.sys);
    RunState& s = *scratch_;
    if (s.sys.openForReading(SystemPath(run.ownPath), s.trailerHandle) != dos::kOk) return false;
    s.quietFlag = 1;
    s.flagN = 1;
    s.observer = &seen_;
  }
  RunState& s = *scratch_;
  const std::uint32_t here = s.sys.seek(run.trailerHandle, 0, SeekOrigin::FromCurrent);
  // Skips the note's data: with here at 500 and a length of 40, reading goes on at 540.
  s.sys.seek(s.trailerHandle, static_cast<std::int64_t>(here) + run.pendingRecord.length, SeekOrigin::FromStart);
  s.memberIndex = run.memberIndex;
  seen_.seen = false;
  std::copy_n(run.storedPath, kStoredPathBytes, s.storedPath);
  readTrailerRecord(s);
  readStoredPathsOnly(s);
  if (seen_.seen) {
    hasPath = true;
    storedPath = s.storedPath;
  }
  return s.exitCode.value < ExitCode::kDosError;
}

}  // namespace sfx::tool
