#include "tool/inspect/records_ahead.h"

#include "archive/trailer_reader.h"
#include "control/record_facts.h"
#include "tool/inspect/run_target.h"

namespace sfx::tool {

RecordsAhead::RecordsAhead(Platform& sys, const std::string& file, const LocatedArchive& where)
    : discarding_(sys), file_(file), where_(where) {}

RecordsAhead::~RecordsAhead() {
  if (!run_) return;
  RunState& r = *run_;
  // The walk to the trailer keeps the one handle as both.
  if (r.trailerHandle != kNoHandle) r.sys.close(r.trailerHandle);
  if (r.memberHandle != kNoHandle && r.memberHandle != r.trailerHandle) r.sys.close(r.memberHandle);
}

// Opens the file and walks its headers to the trailer, as the run does
// before its first member, the archive's notes read and passed over.
bool RecordsAhead::start() {
  started_ = true;
  run_ = std::make_unique<RunState>(discarding_);
  RunState& r = *run_;
  pointRunAt(r, file_, where_);
  r.flagW = 1;
  r.flagN = 1;
  // Notes are read a piece at a time through the input buffer; nothing
  // else of this run needs memory.
  r.inputBuffer = noteBuffer_;
  r.inputSize = sizeof noteBuffer_;
  Handle handle = kNoHandle;
  if (r.sys.openForReading(SystemPath(r.ownPath), handle) != dos::kOk) {
    r.exitCode.raise(ExitCode::kDosError);
    return false;
  }
  r.memberHandle = handle;
  r.sys.seek(handle, r.payloadOffset, SeekOrigin::FromStart);
  walkToTrailer(r);
  return r.trailerHandle != kNoHandle;
}

std::string RecordsAhead::longPath(const RunState& run, std::uint16_t index) {
  if (index == 0 || index == kNoRecord) return "";
  if (index == asked_) return path_;
  if (index < asked_) return "";
  // The run's own cursor has found the last record of ours: there are none
  // for this member, nor for any behind it.
  if (run.extensions.at == 0 && run.extensions.heldIndex == kNoRecord) return "";
  if (!started_) usable_ = start();
  asked_ = index;
  path_.clear();
  if (usable_) {
    takeMemberRecords(*run_, index);
    path_ = run_->memberRecords.path;
  }
  if (run_->exitCode.value >= ExitCode::kDosError) {
    failed_ = true;
    usable_ = false;
    path_.clear();
  }
  return path_;
}

}  // namespace sfx::tool
