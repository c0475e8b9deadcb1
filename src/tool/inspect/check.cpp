#include "tool/inspect/check.h"

#include "archive/member_reader.h"
#include "tool/inspect/text.h"

namespace sfx::tool {

void MemberChecker::memberStarting(const RunState& run) {
  // The run leaves its member handle right behind the header it has read:
  // notes are read through the other handle.
  const std::uint32_t behind = run.sys.seek(run.memberHandle, 0, SeekOrigin::FromCurrent);
  CheckedMember m;
  m.name = memberName(run.header);
  m.storedPath = run.storedPath;
  m.method = run.header.method;
  m.headerOffset = behind - static_cast<std::uint32_t>(kMemberHeaderBytes);
  m.skippedBytes = m.headerOffset - expected_;
  members_.push_back(m);
  const std::uint64_t next = static_cast<std::uint64_t>(m.headerOffset) + kMemberHeaderBytes + run.header.packedSize;
  expected_ = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(next);
}

void MemberChecker::memberDone(const RunState&, MemberOutcome outcome) {
  if (!members_.empty()) members_.back().outcome = outcome;
}

std::string endProblem(const RunState& run, const MemberChecker& checker) {
  // The header reader read last, and it leaves afterMarkerPosition one past
  // the marker it stopped at.
  if (!checkMemberHeader(run.header) || run.header.method != 0) return "the archive ends without its end marker";
  const std::uint32_t at = run.afterMarkerPosition - 1;
  if (at != checker.expectedNext()) {
    return "damaged header: " + std::to_string(at - checker.expectedNext()) + " bytes skipped before the end marker";
  }
  return "";
}

std::string outcomeText(const CheckedMember& member) {
  switch (member.outcome) {
    case MemberOutcome::Expanded:
      return "OK";
    case MemberOutcome::Damaged:
      return "CRC mismatch";
    case MemberOutcome::Unsupported:
      return "unsupported method " + std::to_string(member.method);
    case MemberOutcome::NotCreated:
      return "name refused";
    case MemberOutcome::Declined:
    case MemberOutcome::Failed:
      return "error";
  }
  return "error";
}

}  // namespace sfx::tool
