#include "tool/inspect/catalog.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "archive/trailer_reader.h"
#include "control/run.h"
#include "tool/errors.h"
#include "tool/inspect/check.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/run_target.h"

namespace sfx::tool {

namespace {

// Builds the catalog from what the run tells it. A member's notes and path
// are handled after its header has been read and before the run starts it,
// so they are gathered for the member to come.
class CatalogBuilder final : public RunObserver {
 public:
  explicit CatalogBuilder(std::uint32_t payloadOffset) : expected_(payloadOffset) {}

  void memberStarting(const RunState& run) override {
    const HeaderPlace place = placeStartingMember(run, expected_);
    next_.headerOffset = place.headerOffset;
    next_.skippedBytes = place.skippedBytes;
    next_.header = run.header;
    catalog_.members.push_back(std::move(next_));
    next_ = CatalogMember{};
  }

  void memberDone(const RunState&, MemberOutcome) override {}
  // A listing needs the headers and the trailer, not the data: decoding
  // every member would make list as slow as test.
  bool wantsMemberData(const RunState&) override { return false; }

  void membersEnded(const RunState& run) override {
    const HeadersEnd end = headersEnd(run, expected_);
    catalog_.endMarker = end.endMarker;
    catalog_.endOffset = end.place.headerOffset;
    catalog_.skippedBeforeEnd = end.place.skippedBytes;
  }

  void trailerRecordRead(const RunState&) override {
    ++recordsRead_;
    pending_ = true;
  }

  void trailerResynchronised(const RunState&, bool found, std::uint32_t skipped) override {
    catalog_.trailerSkips.push_back(TrailerSkip{found, skipped});
  }

  void noteStarting(const RunState& run) override {
    handled();
    notesFor(run).push_back(NoteText{"", run.pendingRecord.length});
  }

  void noteText(const RunState& run, const std::uint8_t* text, std::uint32_t count) override {
    std::string& kept = notesFor(run).back().text;
    const std::size_t room = kNoteKeptBytes - kept.size();
    kept.append(reinterpret_cast<const char*>(text), std::min<std::size_t>(count, room));
  }

  void storedPathRead(const RunState& run) override {
    handled();
    // A path for the archive as a whole has no effect: the run empties
    // storedPath before each member.
    if (forArchive(run)) return;
    next_.hasPath = true;
    next_.storedPath = run.storedPath;
  }

  // True while the record read last waits for a member it may never reach.
  bool recordPending() const { return pending_; }

  Catalog take() {
    catalog_.unreachableRecords = recordsRead_ - recordsHandled_;
    return std::move(catalog_);
  }

 private:
  void handled() {
    ++recordsHandled_;
    pending_ = false;
  }

  // The archive's own records are handled before the run reads its first
  // member. Later a memberIndex of 0 is a member's number gone round.
  bool forArchive(const RunState& run) const { return run.memberIndex == 0 && catalog_.members.empty(); }

  std::vector<NoteText>& notesFor(const RunState& run) { return forArchive(run) ? catalog_.notes : next_.notes; }

  Catalog catalog_;
  CatalogMember next_{};
  std::uint32_t expected_;
  std::uint32_t recordsRead_ = 0;
  std::uint32_t recordsHandled_ = 0;
  bool pending_ = false;
};

// Reads on behind the record at which the run stopped, with the run's own
// reader, so that every record it never reaches is counted.
void readPastTheRun(RunState& run, const CatalogBuilder& builder) {
  bool more = builder.recordPending();
  while (more) {
    // The handle lies at the data of the record that waits.
    run.sys.seek(run.trailerHandle, run.pendingRecord.length, SeekOrigin::FromCurrent);
    more = readTrailerRecord(run);
  }
}

void closeOwnFile(RunState& run) {
  if (run.trailerHandle != kNoHandle) run.sys.close(run.trailerHandle);
  if (run.memberHandle != kNoHandle && run.memberHandle != run.trailerHandle) run.sys.close(run.memberHandle);
  run.memberHandle = run.trailerHandle = kNoHandle;
}

}  // namespace

Catalog readCatalog(Platform& sys, const std::string& file, const LocatedArchive& where) {
  DiscardingPlatform discarding(sys);
  auto state = std::make_unique<RunState>(discarding);
  RunState& r = *state;
  pointRunAt(r, file, where);
  r.flagW = 1;
  r.flagN = 1;
  CatalogBuilder builder(where.payloadOffset);
  r.observer = &builder;
  run(r);
  if (r.exitCode.value < ExitCode::kNoMemory) readPastTheRun(r, builder);
  const bool opened = r.trailerHandle != kNoHandle;
  closeOwnFile(r);
  if (r.exitCode.value == ExitCode::kNoMemory) throw IoError("too little memory to read " + file);
  if (r.exitCode.value >= ExitCode::kDosError) throw IoError((opened ? "cannot read " : "cannot open ") + file);
  return builder.take();
}

}  // namespace sfx::tool
