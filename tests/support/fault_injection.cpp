/*
 * Counts calls by kind on their way to the wrapped platform, and makes one chosen call fail or
 * runs an action just before it. strikes keeps the counts and tells an override whether to fail or
 * to forward. One fault and one action can be planned at a time, each replacing the last of its
 * sort.
 */
#include "support/fault_injection.h"

namespace sfx {

// Leaves counts_ as it is, so n counts from the construction of the object, not from this call.
void FaultInjectingPlatform::failNth(FaultKind kind, std::uint32_t n, int code, bool shortWrite) {
  kind_ = kind;
  n_ = n;
  code_ = code;
  shortWrite_ = shortWrite;
  struck_ = false;
}

void FaultInjectingPlatform::beforeNth(FaultKind kind, std::uint32_t n, std::function<void()> action) {
  actionKind_ = kind;
  actionN_ = n;
  action_ = std::move(action);
}

// The count goes up before the action runs, and the action runs before the fault test, so both can
// be planned for the same call.
bool FaultInjectingPlatform::strikes(FaultKind kind) {
  const std::uint32_t count = ++counts_[static_cast<int>(kind)];
  if (action_ && kind == actionKind_ && count == actionN_) action_();
  if (n_ == 0 || kind != kind_ || count != n_) return false;
  struck_ = true;
  return true;
}

int FaultInjectingPlatform::read(Handle handle, std::uint8_t* buffer, std::uint32_t count,
                                 std::uint32_t& got) {
  if (strikes(FaultKind::Read)) {
    got = 0;
    return code_;
  }
  return inner_.read(handle, buffer, count, got);
}

int FaultInjectingPlatform::createOutput(const MemberPath& path, Handle& handle) {
  if (strikes(FaultKind::Create)) return code_;
  return inner_.createOutput(path, handle);
}

int FaultInjectingPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
                                  std::uint32_t& written) {
  // With shortWrite_ the planned code goes unused: of 5 bytes, 2 are passed on and the inner
  // result is returned.
  if (strikes(FaultKind::Write)) {
    written = 0;
    if (!shortWrite_) return code_;
    // A full disk: some bytes go, then no more room.
    return inner_.write(handle, buffer, count / 2, written);
  }
  return inner_.write(handle, buffer, count, written);
}

void FaultInjectingPlatform::setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) {
  if (strikes(FaultKind::SetDateTime)) return;  // its result is never looked at
  inner_.setDateTime(handle, date, time);
}

int FaultInjectingPlatform::finishOutput(Handle handle, bool keep) {
  // Giving a file up is not counted. A struck call still ends the inner output, but as one given
  // up.
  if (keep && strikes(FaultKind::Finish)) {
    inner_.finishOutput(handle, false);
    return code_;
  }
  return inner_.finishOutput(handle, keep);
}

void FaultInjectingPlatform::makeDirectory(const MemberPath& path) {
  if (strikes(FaultKind::MakeDirectory)) return;
  inner_.makeDirectory(path);
}

}  // namespace sfx
