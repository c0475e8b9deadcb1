/*
 * Checks a run's headers against the positions the archive's own sizes predict, and words what
 * became of each member. A running expected offset ties it together: it starts at the payload,
 * each starting member compares its header with it and moves it on, and the end check measures the
 * last gap from it. The observer calls fill the newest kept entry in turn, from start through
 * streaming to outcome. The text functions then turn such entries and the run's final state into
 * messages, with an empty string meaning no problem.
 */
#include "tool/inspect/check.h"

#include <cstring>

#include "archive/member_reader.h"
#include "tool/inspect/text.h"

namespace sfx::tool {

HeaderPlace placeStartingMember(const RunState& run, std::uint32_t& expected) {
  // The run leaves its member handle right behind the header it has read:
  // notes are read through the other handle.
  const std::uint32_t behind = run.sys.seek(run.memberHandle, 0, SeekOrigin::FromCurrent);
  const std::uint32_t at = behind - static_cast<std::uint32_t>(kMemberHeaderBytes);
  const HeaderPlace place{at, at - expected};
  // Counted from where the header really lay, not from where it was expected, so a damaged stretch
  // is charged to one member only. With 1000 expected and the header at 1012, that member gets 12
  // skipped bytes and the next starts from 1012. Call this once per member, as each call moves
  // `expected`.
  expected = nextHeaderAt(at, run.header.packedSize);
  return place;
}

HeadersEnd headersEnd(const RunState& run, std::uint32_t expected) {
  // The header reader read last, and it leaves afterMarkerPosition one past
  // the marker it stopped at.
  const bool endMarker = checkMemberHeader(run.header) && run.header.method == 0;
  const std::uint32_t at = run.afterMarkerPosition - 1;
  // Without a marker there is no header to measure a gap to, so the skipped count is 0.
  return HeadersEnd{endMarker, HeaderPlace{at, endMarker ? at - expected : 0}};
}

void MemberChecker::memberStarting(const RunState& run) {
  const HeaderPlace place = placeStartingMember(run, expected_);
  // Keeping the last only, its entry is filled again in place: its strings'
  // room serves member after member.
  if (kept_ == KeptMembers::All || members_.empty()) members_.emplace_back();
  CheckedMember& m = members_.back();
  // A name that fills its whole field has no NUL behind it, so the length is bounded by the field.
  m.name.assign(run.header.name, strnlen(run.header.name, kNameBytes));
  if (run.storedPath[0] == '\0') {
    m.storedPath.clear();
  } else {
    m.storedPath.assign(run.storedPath);
  }
  if (run.memberRecords.path[0] == '\0') {
    m.longPath.clear();
  } else {
    m.longPath.assign(run.memberRecords.path);
  }
  m.method = run.header.method;
  m.headerOffset = place.headerOffset;
  m.skippedBytes = place.skippedBytes;
  m.unpackedSize = run.header.unpackedSize;
  // Stands until memberDone replaces it, so a member the run breaks off in reads as failed.
  m.outcome = MemberOutcome::Failed;
  m.streamed = false;
  m.stream = StreamReport{};
  ++started_;
}

void MemberChecker::memberStreamed(const RunState&, const StreamReport& report) {
  if (members_.empty()) return;
  members_.back().streamed = true;
  members_.back().stream = report;
}

void MemberChecker::memberDone(const RunState&, MemberOutcome outcome) {
  if (!members_.empty()) members_.back().outcome = outcome;
}

std::string endProblem(const RunState& run, const MemberChecker& checker) {
  const HeadersEnd end = headersEnd(run, checker.expectedNext());
  // Must come first: without a marker skippedBytes is 0 and would pass for a good end.
  if (!end.endMarker) return "the archive ends without its end marker";
  if (end.place.skippedBytes != 0) {
    return "damaged header: " + std::to_string(end.place.skippedBytes) + " bytes skipped before the end marker";
  }
  return "";
}

std::string damageText(StreamEnd end) {
  switch (end) {
    case StreamEnd::TooLong:
      return "damaged: expands past " + std::to_string(kMaxUnpackedSize) + " bytes";
    case StreamEnd::GivenUp:
      return "damaged: far more decoding than output";
    case StreamEnd::RunsOn:
      return "damaged: output runs on past its packed data";
    case StreamEnd::DigestMismatch:
      return "digest mismatch";
    case StreamEnd::Complete:
    case StreamEnd::CrcMismatch:
    case StreamEnd::IoError:
      break;
  }
  return "CRC mismatch";
}

std::string pieceText(const RunState& run, std::uint16_t number) {
  const JoinedFile& joined = run.joined;
  // The subtraction gives the number of the member before the first piece. With lastPiece 7 and
  // pieces 4 that is 3, so member 5 is "piece 2 of 4".
  return "piece " + std::to_string(number - (joined.lastPiece - joined.pieces)) + " of " + std::to_string(joined.pieces);
}

std::string outcomeText(const CheckedMember& member) {
  switch (member.outcome) {
    case MemberOutcome::Expanded:
    case MemberOutcome::Joined:
      return "OK";
    case MemberOutcome::Damaged:
      return damageText(member.stream.end);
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

std::string sizeProblem(const CheckedMember& member, const std::string& shownName) {
  // A stream stopped as damaged went only so far: its count says nothing.
  const StreamEnd end = member.stream.end;
  // A mismatched CRC or digest still leaves a full count to compare.
  if (!member.streamed || (end != StreamEnd::Complete && end != StreamEnd::CrcMismatch &&
                           end != StreamEnd::DigestMismatch)) {
    return "";
  }
  if (member.stream.produced == member.unpackedSize) return "";
  return shownName + ": " + std::to_string(member.stream.produced) + " bytes where its header states " +
         std::to_string(member.unpackedSize);
}

}  // namespace sfx::tool
