#include "tool/inspect/catalog.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "archive/trailer_reader.h"
#include "control/run.h"
#include "tool/errors.h"
#include "tool/inspect/check.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/records_ahead.h"
#include "tool/inspect/run_target.h"

namespace sfx::tool {

namespace {

// Follows the run and tells the sink what it meets. A member's notes and
// path are handled after its header has been read and before the run
// starts it; the run reads them ahead and tells the path they leave it
// with, and the member is told at its first note, or else when the run
// starts it. The run takes the member's records of ours only then: a member
// told at a note has its path from them read ahead.
class CatalogWalk final : public RunObserver {
 public:
  CatalogWalk(std::uint32_t payloadOffset, CatalogSink& sink, RecordsAhead& ahead)
      : expected_(payloadOffset), sink_(sink), ahead_(ahead) {}

  void memberStarting(const RunState& run) override {
    closeNote();
    if (!memberTold_) tellMember(run, run.memberRecords.path);
    memberTold_ = false;
    hasPath_ = false;
    storedPath_.clear();
  }

  void membersEnded(const RunState& run) override {
    closeNote();
    const HeadersEnd end = headersEnd(run, expected_);
    end_.endMarker = end.endMarker;
    end_.endOffset = end.place.headerOffset;
    end_.skippedBeforeEnd = end.place.skippedBytes;
  }

  void trailerRecordRead(const RunState&) override {
    closeNote();
    ++recordsRead_;
    pending_ = true;
  }

  void trailerResynchronised(const RunState&, bool found, std::uint32_t skipped) override {
    closeNote();
    sink_.trailerSkipped(TrailerSkip{found, skipped});
  }

  void memberRecordsAhead(const RunState& run, const char* storedPath) override {
    // A path for the archive as a whole has no effect: the run empties
    // storedPath before each member.
    if (forArchive(run)) return;
    hasPath_ = storedPath != nullptr;
    storedPath_ = hasPath_ ? storedPath : "";
  }

  void noteStarting(const RunState& run) override {
    closeNote();
    handled();
    if (!forArchive(run) && !memberTold_) tellMember(run, ahead_.longPath(run, run.memberIndex));
    sink_.noteStarting(run.pendingRecord.length);
    noteOpen_ = true;
  }

  void noteText(const RunState&, const std::uint8_t* text, std::uint32_t count) override {
    sink_.noteText(std::string_view(reinterpret_cast<const char*>(text), count));
  }

  // The path the member ends up with came ahead of its records: a path
  // record is only counted here.
  void storedPathRead(const RunState&) override {
    closeNote();
    handled();
  }

  // True while the record read last waits for a member it may never reach.
  bool recordPending() const { return pending_; }

  void finish() {
    closeNote();
    end_.unreachableRecords = recordsRead_ - recordsHandled_;
    sink_.ended(end_);
  }

 private:
  void handled() {
    ++recordsHandled_;
    pending_ = false;
  }

  void closeNote() {
    if (!noteOpen_) return;
    noteOpen_ = false;
    sink_.noteEnded();
  }

  void tellMember(const RunState& run, const std::string& longPath) {
    const HeaderPlace place = placeStartingMember(run, expected_);
    CatalogMember m;
    m.headerOffset = place.headerOffset;
    m.skippedBytes = place.skippedBytes;
    m.header = run.header;
    m.hasPath = hasPath_;
    m.storedPath = storedPath_;
    m.longPath = longPath;
    numberPiece(run, m);
    sink_.member(m);
    memberTold_ = true;
    ++membersTold_;
  }

  // A member whose records join it with the ones behind it starts a file
  // in pieces; those behind it under the same path are its later pieces, as
  // the extractors take them. (A first piece told at its note, before the
  // run has taken its records, is not known as one.)
  void numberPiece(const RunState& run, CatalogMember& m) {
    if (piecesLeft_ != 0 && !m.longPath.empty() && m.longPath == piecePath_) {
      --piecesLeft_;
      m.pieces = pieceCount_;
      m.piece = static_cast<std::uint16_t>(pieceCount_ - piecesLeft_);
      return;
    }
    piecesLeft_ = 0;
    const MemberRecordFacts& facts = run.memberRecords;
    if (facts.found != 1 || facts.pieces < 2 || m.longPath != facts.path) return;
    pieceCount_ = facts.pieces;
    piecesLeft_ = static_cast<std::uint16_t>(facts.pieces - 1);
    piecePath_ = m.longPath;
    m.piece = 1;
    m.pieces = pieceCount_;
  }

  // The archive's own records are handled before the run reads its first
  // member. Later a memberIndex of 0 is a member's number gone round.
  bool forArchive(const RunState& run) const { return run.memberIndex == 0 && membersTold_ == 0; }

  std::uint32_t expected_;
  std::uint16_t pieceCount_ = 0;  // of the file in pieces being listed
  std::uint16_t piecesLeft_ = 0;  // its pieces still to come
  std::string piecePath_;         // its path
  CatalogSink& sink_;
  RecordsAhead& ahead_;
  CatalogEnd end_;
  bool memberTold_ = false;    // the member whose records the run handles has been told
  std::uint64_t membersTold_ = 0;
  bool hasPath_ = false;       // that member's records hold a stored path
  std::string storedPath_;
  bool noteOpen_ = false;
  std::uint32_t recordsRead_ = 0;
  std::uint32_t recordsHandled_ = 0;
  bool pending_ = false;
};

// Reads on behind the record at which the run stopped, with the run's own
// reader, so that every record it never reaches is counted.
void readPastTheRun(RunState& run, const CatalogWalk& walk) {
  bool more = walk.recordPending();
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

// Collects what the walk tells into a catalog.
class CatalogBuilder final : public CatalogSink {
 public:
  void noteStarting(std::uint32_t length) override {
    notes().push_back(NoteText{"", length});
  }
  void noteText(std::string_view text) override {
    std::string& kept = notes().back().text;
    const std::size_t room = kNoteKeptBytes - kept.size();
    kept.append(text.substr(0, std::min(text.size(), room)));
  }
  void noteEnded() override {}
  void member(const CatalogMember& member) override { catalog_.members.push_back(member); }
  void trailerSkipped(const TrailerSkip& skip) override { catalog_.trailerSkips.push_back(skip); }
  void ended(const CatalogEnd& end) override { static_cast<CatalogEnd&>(catalog_) = end; }

  Catalog take() { return std::move(catalog_); }

 private:
  std::vector<NoteText>& notes() {
    return catalog_.members.empty() ? catalog_.notes : catalog_.members.back().notes;
  }

  Catalog catalog_;
};

}  // namespace

void walkCatalog(Platform& sys, const std::string& file, const LocatedArchive& where, CatalogSink& sink) {
  DiscardingPlatform discarding(sys);
  auto state = std::make_unique<RunState>(discarding);
  RunState& r = *state;
  pointRunAt(r, file, where);
  r.flagW = 1;
  r.flagN = 1;
  // A member is told with its folder, before its notes.
  r.recordsAhead = 1;
  RecordsAhead ahead(sys, file, where);
  CatalogWalk walk(where.payloadOffset, sink, ahead);
  r.watchWith(walk);
  // A listing needs the headers and the trailer, not the data: decoding
  // every member would make list as slow as test.
  HeadersOnly headersOnly;
  r.readDataAs(headersOnly);
  run(r);
  if (r.exitCode.value < ExitCode::kNoMemory) readPastTheRun(r, walk);
  const bool opened = r.trailerHandle != kNoHandle;
  closeOwnFile(r);
  if (r.exitCode.value == ExitCode::kNoMemory) throw IoError("too little memory to read " + file);
  if (r.exitCode.value >= ExitCode::kDosError) {
    throw IoError((opened ? "cannot read " : "cannot open ") + file);
  }
  if (ahead.failed()) throw IoError("cannot read " + file);
  walk.finish();
}

Catalog readCatalog(Platform& sys, const std::string& file, const LocatedArchive& where) {
  CatalogBuilder builder;
  walkCatalog(sys, file, where, builder);
  return builder.take();
}

}  // namespace sfx::tool
