#include "tool/inspect/check.h"

#include "archive/member_reader.h"
#include "tool/inspect/text.h"

namespace sfx::tool {

HeaderPlace placeStartingMember(const RunState& run, std::uint32_t& expected) {
  // The run leaves its member handle right behind the header it has read:
  // notes are read through the other handle.
  const std::uint32_t behind = run.sys.seek(run.memberHandle, 0, SeekOrigin::FromCurrent);
  const std::uint32_t at = behind - static_cast<std::uint32_t>(kMemberHeaderBytes);
  const HeaderPlace place{at, at - expected};
  expected = nextHeaderAt(at, run.header.packedSize);
  return place;
}

HeadersEnd headersEnd(const RunState& run, std::uint32_t expected) {
  // The header reader read last, and it leaves afterMarkerPosition one past
  // the marker it stopped at.
  const bool endMarker = checkMemberHeader(run.header) && run.header.method == 0;
  const std::uint32_t at = run.afterMarkerPosition - 1;
  return HeadersEnd{endMarker, HeaderPlace{at, endMarker ? at - expected : 0}};
}

void MemberChecker::memberStarting(const RunState& run) {
  const HeaderPlace place = placeStartingMember(run, expected_);
  CheckedMember m;
  m.name = memberName(run.header);
  m.storedPath = run.storedPath;
  m.method = run.header.method;
  m.headerOffset = place.headerOffset;
  m.skippedBytes = place.skippedBytes;
  if (kept_ == KeptMembers::Last) members_.clear();
  members_.push_back(m);
  ++started_;
}

void MemberChecker::memberDone(const RunState&, MemberOutcome outcome) {
  if (!members_.empty()) members_.back().outcome = outcome;
}

std::string endProblem(const RunState& run, const MemberChecker& checker) {
  const HeadersEnd end = headersEnd(run, checker.expectedNext());
  if (!end.endMarker) return "the archive ends without its end marker";
  if (end.place.skippedBytes != 0) {
    return "damaged header: " + std::to_string(end.place.skippedBytes) + " bytes skipped before the end marker";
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
    case MemberOutcome::Unread:
      return "not read";
    case MemberOutcome::Declined:
    case MemberOutcome::Failed:
      return "error";
  }
  return "error";
}

}  // namespace sfx::tool
