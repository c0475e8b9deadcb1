// Following the program's run member by member, for sfxtool test and list:
// what became of each member, and whether the headers lay where the
// archive's own sizes put them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/run_state.h"

namespace sfx::tool {

// Where a header lies, and the damaged bytes passed over in front of it.
struct HeaderPlace {
  std::uint32_t headerOffset;  // file position of the header
  std::uint32_t skippedBytes;  // bytes between where it was expected and where it lies
};

// The place of the header of the member that the run is starting, called
// from memberStarting, when the header was expected at `expected`.
// `expected` moves on to where the header behind the member is to be found.
HeaderPlace placeStartingMember(const RunState& run, std::uint32_t& expected);

// How the run's walk over the headers ended, called from membersEnded or
// after a run that no error ended, when the next header was expected at
// `expected`.
struct HeadersEnd {
  bool endMarker;     // it met an end marker
  HeaderPlace place;  // where the walk ended; skippedBytes counts only with endMarker
};
HeadersEnd headersEnd(const RunState& run, std::uint32_t expected);

struct CheckedMember {
  std::string name;            // as stored
  std::string storedPath;      // the folder stored for it, as stored ("" for none)
  std::string longPath;        // its path on the sender's disk from the records of ours (UTF-8), or ""
  std::uint8_t method;
  std::uint32_t headerOffset;  // file position of its header
  std::uint32_t skippedBytes;  // damaged bytes passed over in front of it
  std::uint32_t unpackedSize;  // as its header states
  MemberOutcome outcome = MemberOutcome::Failed;
  // How its data streamed, when it was streamed; `streamed` tells.
  bool streamed = false;
  StreamReport stream;
};

// The data policy of a walk that needs the headers and the trailer only:
// every member's data is passed over unread.
class HeadersOnly final : public MemberDataPolicy {
 public:
  bool readsData(const RunState&) override { return false; }
};

// Which of the members it met a checker keeps: all of them, or, so that
// its memory stays the same whatever the archive holds, the last only.
enum class KeptMembers { All, Last };

class MemberChecker final : public RunObserver {
 public:
  // `payloadOffset`: where the first header is to be found.
  explicit MemberChecker(std::uint32_t payloadOffset, KeptMembers kept = KeptMembers::All)
      : expected_(payloadOffset), kept_(kept) {}

  void memberStarting(const RunState& run) override;
  void memberStreamed(const RunState& run, const StreamReport& report) override;
  void memberDone(const RunState& run, MemberOutcome outcome) override;

  // The members kept, in the order the run started them.
  const std::vector<CheckedMember>& members() const { return members_; }
  // The members started so far, kept or not.
  std::uint64_t started() const { return started_; }
  // Where the header behind the last member is to be found.
  std::uint32_t expectedNext() const { return expected_; }

 private:
  std::vector<CheckedMember> members_;
  std::uint32_t expected_;
  KeptMembers kept_;
  std::uint64_t started_ = 0;
};

// After the run: how its walk over the headers ended. Empty when it met the
// end marker where the last member's size puts it; otherwise what was wrong.
// Only meaningful when the run was not ended by an error.
std::string endProblem(const RunState& run, const MemberChecker& checker);

// What damaged a member whose stream did not end well: "CRC mismatch", or
// why the stream was stopped ("damaged: expands past 30081023 bytes", ...).
std::string damageText(StreamEnd end);

// "piece 2 of 4": member `number` as a piece of the file in pieces that
// run.joined describes.
std::string pieceText(const RunState& run, std::uint16_t number);

// "OK", the damage (damageText), "unsupported method N", "name refused" or
// "error".
std::string outcomeText(const CheckedMember& member);

// Empty, or, for a member whose stream ran to its end, that it produced
// another number of bytes than its header states: "NAME: 1200 bytes where
// its header states 1000", NAME shown as `shownName`.
std::string sizeProblem(const CheckedMember& member, const std::string& shownName);

}  // namespace sfx::tool
