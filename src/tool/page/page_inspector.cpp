#include "tool/page/page_inspector.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "archive/layout.h"
#include "control/expand_member.h"
#include "control/record_facts.h"
#include "control/run.h"
#include "platform/forwarding_platform.h"
#include "tool/errors.h"
#include "tool/inspect/catalog.h"
#include "tool/inspect/check.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/listing.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/tally.h"
#include "tool/inspect/text.h"
#include "tool/trust/signed_layout.h"

namespace sfx::tool {

namespace {

// Progress is told at most this many times over the whole file.
constexpr std::uint32_t kProgressSteps = 200;

std::string field(const char* name, const std::string& value) { return std::string("\"") + name + "\": " + value; }
std::string number(std::uint64_t value) { return std::to_string(value); }
std::string flag(bool value) { return value ? "true" : "false"; }

std::string jsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
  return out + "]";
}

std::string object(const std::vector<std::string>& fields) {
  std::string out = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i > 0 ? ", " : "") + fields[i];
  return out + "}";
}

std::string errorAnswer(const std::string& text) { return object({field("error", jsonString(text, false))}); }

MemoryPlatformOptions platformFor(const PageFile& file, OutputSink* sink) {
  MemoryPlatformOptions options;
  options.fileName = file.name;
  options.source = &file.source;
  options.sink = sink;
  return options;
}

LocatedArchive locate(const PageFile& file) {
  MemoryPlatform platform(platformFor(file, nullptr));
  return locateArchiveOfSize(platform, file.name, file.source.size());
}

// True when the run would not put the member it is handling into the
// stored folder: one that could lead out of the destination, or that no
// folder's name can be.
bool runRefusesFolder(const RunState& run) {
  return run.flagP == 1 && run.storedPath[0] != '\0' && storedFolderRefused(run.storedPath);
}

// The run's platform for the page, once the run has started its first
// member (the walk to the trailer, before, reads through the member handle
// to the end). It tells the progress sink how far the run has read the
// members' data: the position of the member handle after each read through
// it. And it refuses the file of a member whose stored folder would lead out
// of the destination, as sfxtool extract does, rather than let the run put
// it elsewhere.
class PagePlatform final : public ForwardingPlatform {
 public:
  PagePlatform(Platform& inner, ProgressSink* sink, std::uint32_t total)
      : ForwardingPlatform(inner), sink_(sink), total_(total), step_(total / kProgressSteps + 1) {}

  void follow(const RunState& run) { run_ = &run; }

  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    const int result = inner_.read(handle, buffer, count, got);
    if (sink_ && run_ && handle == run_->memberHandle) {
      const std::uint32_t at = inner_.seek(handle, 0, SeekOrigin::FromCurrent);
      if (at >= told_ + step_ || at < told_) {
        told_ = at;
        sink_->progress(at < total_ ? at : total_, total_);
      }
    }
    return result;
  }

  int createOutput(const MemberPath& path, Handle& handle) override {
    if (run_ && runRefusesFolder(*run_)) return dos::kAccessDenied;
    return inner_.createOutput(path, handle);
  }

  void finished() {
    if (sink_) sink_->progress(total_, total_);
  }

 private:
  ProgressSink* sink_;
  const RunState* run_ = nullptr;
  std::uint32_t total_;
  std::uint32_t step_;
  std::uint32_t told_ = 0;
};

// The members a run hands over: those numbered first to last (first 0:
// every member).
struct MemberRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool holds(std::uint32_t index) const { return first == 0 || (index >= first && index <= last); }
};

// A file stored in pieces, as the run meets it: members first to last,
// written as one file when every piece is whole.
struct JoinedFile {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint64_t size = 0;      // as its record states
  std::uint64_t written = 0;   // the bytes its pieces gave
  bool begun = false;          // its file was handed over
  bool whole = true;           // every piece so far expanded and kept
  std::uint32_t brokenPiece = 0;  // the first piece that was not, from 1
  std::string path;            // where its file went
  bool done = false;           // handed over and ended, or given up
  bool kept = false;           // ended with every piece whole
  // The stamp, time and mode the run gave first, which the file keeps.
  bool stamped = false;
  std::uint16_t date = 0, time = 0;
  bool modifiedTold = false, modeTold = false;
};


// Follows the run: what became of each member, and where its file went.
// As the sink of the run's platform, it passes on the files of the members
// in `wanted` to `inner` (none: drops them). The pieces of a file stored in
// pieces (a Join in the records of ours) reach `inner` as one file, under
// the first piece's path, kept only when every piece was expanded whole.
class MemberFollower final : public RunObserver, public MemberDataPolicy, public OutputSink {
 public:
  MemberFollower(std::uint32_t payloadOffset, OutputSink* inner, MemberRange wanted)
      : checker_(payloadOffset), inner_(inner), wanted_(wanted) {}

  // The platform follows the run once the first member starts.
  void platformFollowing(PagePlatform& platform) { platform_ = &platform; }

  void memberStarting(const RunState& run) override {
    if (++current_ == 1 && platform_) platform_->follow(run);
    checker_.memberStarting(run);
    paths_.emplace_back();
    refused_.push_back(runRefusesFolder(run));
    handedOver_ = false;
    memberDone_ = false;
    if (inner_ && !joining() && run.memberRecords.found == 1 && run.memberRecords.pieces >= 2) {
      JoinedFile joined;
      joined.first = current_;
      joined.last = current_ + run.memberRecords.pieces - 1;
      joined.size = run.memberRecords.joinedSize;
      joined_.push_back(joined);
    }
  }
  // How its stream ended tells what damaged a member.
  void memberStreamed(const RunState& run, const StreamReport& report) override {
    checker_.memberStreamed(run, report);
  }
  // Only the wanted members are expanded; the others are passed over unread.
  bool readsData(const RunState&) override { return wanted_.holds(current_); }
  void memberDone(const RunState& run, MemberOutcome outcome) override {
    checker_.memberDone(run, outcome);
    if (handedOver_) paths_.back() = run.outputPath;
    memberDone_ = true;
    if (joining()) {
      JoinedFile& joined = joined_.back();
      if (!pieceWhole(outcome)) breakJoin(joined, current_);
      if (current_ == joined.last) endJoin(joined);
    }
  }

  // The run is over: a file whose pieces it did not all reach is not whole.
  void finished() {
    if (!joined_.empty() && !joined_.back().done) {
      breakJoin(joined_.back(), current_ + 1);
      endJoin(joined_.back());
    }
  }

  // The run may write each piece of a file in pieces as a file of its own
  // or go on writing the first piece's file through them all: either way
  // `inner` is handed one file, begun with the first piece and ended by
  // endJoin.
  void begin(const char* path) override { beginFile(path, NameEncoding::Cp437); }
  void beginFile(const char* path, NameEncoding encoding) override {
    passing_ = false;
    if (!inner_) return;
    if (joining() && current_ != joined_.back().first) {
      // A later piece goes on with the file begun by the first.
      passing_ = handedOver_ = joined_.back().begun;
      return;
    }
    if (!wanted_.holds(current_)) return;
    passing_ = handedOver_ = true;
    if (joining()) {
      joined_.back().begun = true;
      joined_.back().path = utf8SlashPath(path, encoding);
    }
    inner_->beginFile(path, encoding);
  }
  bool write(const std::uint8_t* bytes, std::uint32_t count) override {
    if (!passing_) return true;
    if (joining()) joined_.back().written += count;
    return inner_->write(bytes, count);
  }
  void end(bool keep, std::uint16_t date, std::uint16_t time) override {
    if (!passing_) return;
    passing_ = false;
    if (!joining()) {
      inner_->end(keep, date, time);
      return;
    }
    // The joined file ends with its last piece, stamped as the run stamps
    // the first file it ends.
    JoinedFile& joined = joined_.back();
    if (!keep) breakJoin(joined, memberDone_ ? current_ + 1 : current_);
    if (!joined.stamped) {
      joined.stamped = true;
      joined.date = date;
      joined.time = time;
    }
  }
  // The joined file takes the first time and mode the run gives.
  void modified(std::int64_t seconds) override {
    if (!passing_) return;
    if (joining()) {
      if (joined_.back().modifiedTold) return;
      joined_.back().modifiedTold = true;
    }
    inner_->modified(seconds);
  }
  void mode(std::uint16_t bits) override {
    if (!passing_) return;
    if (joining()) {
      if (joined_.back().modeTold) return;
      joined_.back().modeTold = true;
    }
    inner_->mode(bits);
  }
  void folder(const char* path, NameEncoding encoding) override {
    if (inner_) inner_->folder(path, encoding);
  }

  const MemberChecker& checker() const { return checker_; }
  // The path each member's file was handed over with; empty for one that
  // was not.
  const std::vector<std::string>& paths() const { return paths_; }
  // Whether each member's stored folder was refused.
  const std::vector<bool>& refused() const { return refused_; }
  // The files in pieces met among the members handed over.
  const std::vector<JoinedFile>& joined() const { return joined_; }

 private:
  // The member being handled is a piece of the file in pieces met last.
  bool joining() const {
    return !joined_.empty() && !joined_.back().done && current_ >= joined_.back().first &&
           current_ <= joined_.back().last;
  }
  // Whether a piece the run handled so is whole: every outcome but those
  // of a member not written, or written damaged.
  static bool pieceWhole(MemberOutcome outcome) {
    return outcome != MemberOutcome::Damaged && outcome != MemberOutcome::Failed &&
           outcome != MemberOutcome::NotCreated && outcome != MemberOutcome::Declined &&
           outcome != MemberOutcome::Unsupported && outcome != MemberOutcome::Unread;
  }
  // Piece number `member` (a member's number) is not whole.
  void breakJoin(JoinedFile& joined, std::uint32_t member) {
    if (joined.whole) joined.brokenPiece = member - joined.first + 1;
    joined.whole = false;
  }
  void endJoin(JoinedFile& joined) {
    if (joined.whole && joined.written != joined.size) {
      joined.whole = false;
      joined.brokenPiece = 0;
    }
    joined.kept = joined.begun && joined.whole;
    if (joined.begun) inner_->end(joined.kept, joined.date, joined.time);
    joined.done = true;
    passing_ = false;
  }

  MemberChecker checker_;
  OutputSink* inner_;
  MemberRange wanted_;
  PagePlatform* platform_ = nullptr;
  std::uint32_t current_ = 0;
  bool passing_ = false;     // the bytes written now go to `inner`
  bool handedOver_ = false;  // the current member's bytes went to `inner`
  bool memberDone_ = false;  // the current member has been handled
  std::vector<std::string> paths_;
  std::vector<bool> refused_;
  std::vector<JoinedFile> joined_;
};

const char* statusOf(MemberOutcome outcome) {
  switch (outcome) {
    case MemberOutcome::Expanded:
    case MemberOutcome::Joined:
      return "good";
    case MemberOutcome::Damaged:
      return "damaged";
    case MemberOutcome::Unsupported:
    case MemberOutcome::NotCreated:
      return "unchecked";
    case MemberOutcome::Unread:
      return "unread";
    case MemberOutcome::Declined:
    case MemberOutcome::Failed:
      return "error";
  }
  return "error";
}

// The answer of a test or an extraction, from what the follower saw.
// With `sealed`, the answer tells `sealProblem` (empty: none) as its
// archiveDigest.
std::string runJson(const RunState& run, const MemberFollower& follower, bool withPaths, const char* verb,
                    bool sealed, const std::string& sealProblem) {
  Tally tally;
  std::vector<std::string> members, problems;
  const std::vector<CheckedMember>& checked = follower.checker().members();
  for (std::size_t i = 0; i < checked.size(); ++i) {
    const CheckedMember& m = checked[i];
    if (m.skippedBytes != 0) {
      problems.push_back(jsonString("damaged header: " + std::to_string(m.skippedBytes) + " bytes skipped before " +
                                    m.name));
    }
    const std::string status = statusOf(m.outcome);
    const bool folderRefused = m.outcome == MemberOutcome::NotCreated && follower.refused()[i];
    std::vector<std::string> fields = {field("index", number(i + 1)), field("name", jsonString(m.name)),
                                       field("result", jsonString(folderRefused ? "folder refused" : outcomeText(m))),
                                       field("status", jsonString(status))};
    if (withPaths) {
      const std::string& path = follower.paths()[i];
      fields.push_back(field("path", path.empty() ? "null" : jsonString(path)));
    }
    members.push_back(object(fields));
    tally.count(m.outcome);
  }
  const bool readError = run.exitCode.value >= ExitCode::kNoMemory;
  if (!readError) {
    const std::string problem = endProblem(run, follower.checker());
    if (!problem.empty()) problems.push_back(jsonString(problem, false));
  }
  const bool damaged = tally.damaged > 0 || !problems.empty() || !sealProblem.empty();
  std::vector<std::string> joined;
  for (const JoinedFile& j : follower.joined()) {
    joined.push_back(object({field("first", number(j.first)), field("last", number(j.last)),
                             field("path", j.begun ? jsonString(j.path, false) : "null"),
                             field("kept", flag(j.kept)), field("brokenPiece", number(j.brokenPiece))}));
  }
  std::vector<std::string> fields = {field("members", jsonList(members)), field("problems", jsonList(problems)),
                                     field("summary", jsonString(tallySummary(verb, tally), false)),
                                     field("damaged", flag(damaged)), field("readError", flag(readError))};
  if (withPaths) fields.push_back(field("joined", jsonList(joined)));
  if (sealed) fields.push_back(field("archiveDigest", sealProblem.empty() ? "null" : jsonString(sealProblem, false)));
  return object(fields);
}

// The page's file as the signature's reader reads it.
class PageBytes final : public ByteSource {
 public:
  explicit PageBytes(sfx::ByteSource& source) : source_(source) {}
  std::uint64_t size() const override { return source_.size(); }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
    if (offset >= source_.size()) return 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, source_.size() - offset));
    if (!source_.read(static_cast<std::uint32_t>(offset), out, n)) throw IoError("the file cannot be read");
    return n;
  }

 private:
  sfx::ByteSource& source_;
};

// Empty when the archive carries no seal, or its seal holds the digest of
// the bytes it covers; otherwise what differs. The seal is found as the
// tool finds it: the last one in a trailer walked whole.
std::string sealProblem(const PageFile& file, std::uint64_t payloadOffset) {
  PageBytes bytes(file.source);
  const SignedLayout layout = readSignedLayout(bytes, payloadOffset);
  if (!layout.walked || !layout.seal || sealHolds(bytes, payloadOffset, *layout.seal)) return "";
  return "archive digest mismatch: the member headers, names, data, notes and records in front of the seal "
         "are not as they were made";
}

// Runs the program over the file with the run's flags for the page: no
// question, no note that waits; with a sink, the stored directories used
// and the files of the members in `wanted` handed to it; without, every
// output dropped. With `sealed`, the answer tells `sealProblem` too.
std::string runOver(const PageFile& file, OutputSink* sink, MemberRange wanted, ProgressSink* progress,
                    const char* verb, bool sealed = false, const std::string& sealProblem = "") {
  const LocatedArchive where = locate(file);
  MemberFollower follower(where.payloadOffset, sink, wanted);
  MemoryPlatform platform(platformFor(file, &follower));
  DiscardingPlatform discarding(platform);
  PagePlatform watched(sink ? static_cast<Platform&>(platform) : discarding, progress, file.source.size());
  follower.platformFollowing(watched);

  auto state = std::make_unique<RunState>(watched);
  RunState& r = *state;
  pointRunAt(r, file.name, where);
  r.flagW = 1;
  r.flagN = 1;
  r.flagP = sink ? 1 : 0;
  r.watchWith(follower);
  r.readDataAs(follower);
  run(r);
  follower.finished();
  watched.finished();
  return runJson(r, follower, sink != nullptr, verb, sealed, sealProblem);
}

// Follows a walk over the headers for what the records of ours say of each
// member, as the run takes them.
class RecordFollower final : public RunObserver, public OutputSink {
 public:
  void memberStarting(const RunState& run) override {
    ++current_;
    const MemberRecordFacts& m = run.memberRecords;
    if (m.found != 1) return;
    std::vector<std::string> fields = {field("index", number(current_))};
    if (m.path[0] != '\0') {
      char below[kRecordPathRoom];
      // A path the run would not use leaves the member its short name.
      const bool usable = recordPathBelow(m.path, below, sizeof below);
      fields.push_back(field(usable ? "recordPath" : "recordPathRefused", jsonString(m.path, !usable)));
    }
    if (m.hasMode == 1) fields.push_back(field("mode", number(m.mode)));
    if (m.hasModified == 1) fields.push_back(field("modified", std::to_string(m.modified)));
    if (m.pieces >= 2) {
      fields.push_back(field("pieces", number(m.pieces)));
      fields.push_back(field("joinedSize", number(m.joinedSize)));
    }
    fields.push_back(field("digest", flag(m.hasDigest == 1)));
    members_.push_back(object(fields));
  }

  void begin(const char*) override {}
  bool write(const std::uint8_t*, std::uint32_t) override { return true; }
  void end(bool, std::uint16_t, std::uint16_t) override {}
  void folder(const char* path, NameEncoding encoding) override {
    folders_.push_back(jsonString(utf8SlashPath(path, encoding), false));
  }

  const std::vector<std::string>& members() const { return members_; }
  // The folders the run made before the first member: the empty folders.
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  std::uint32_t current_ = 0;
  std::vector<std::string> members_;
  std::vector<std::string> folders_;
};

std::string hexOf(const std::uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string quotedHex(const std::uint8_t* bytes, std::size_t count) { return "\"" + hexOf(bytes, count) + "\""; }

// What the file says of its signature, for the page to check it.
std::string trustJson(const PageFile& file, std::uint64_t payloadOffset) {
  PageBytes bytes(file.source);
  const SignedLayout layout = readSignedLayout(bytes, payloadOffset);
  std::vector<std::string> fields = {field("walked", flag(layout.walked)),
                                     field("authenticode", flag(layout.pe.hasCertificates()))};
  if (!layout.walked) fields.push_back(field("problem", jsonString(layout.problem, false)));
  if (layout.walked && layout.signature) {
    const SignatureFields& s = layout.signature->fields;
    const auto* comment = reinterpret_cast<const std::uint8_t*>(s.trustedComment.data());
    std::vector<std::string> zero;
    if (layout.pe.pe) {
      zero.push_back(jsonList({number(layout.pe.checksumOffset), number(kPeChecksumBytes)}));
      zero.push_back(jsonList({number(layout.pe.certEntryOffset), number(kPeCertEntryBytes)}));
    }
    fields.push_back(field(
        "signature",
        object({field("keyId", jsonString(keyIdText(s.keyId.data()), false)),
                field("algorithm", jsonString(std::string(s.algorithm.begin(), s.algorithm.end()), false)),
                field("keyIdBytes", quotedHex(s.keyId.data(), s.keyId.size())),
                field("signature", quotedHex(s.signature.data(), s.signature.size())),
                field("trustedComment", quotedHex(comment, s.trustedComment.size())),
                field("globalSignature", quotedHex(s.globalSignature.data(), s.globalSignature.size())),
                field("signedEnd", number(layout.signature->headOffset)), field("zeroed", jsonList(zero))})));
  }
  fields.push_back(field("strayOffset", number(layout.strayOffset)));
  fields.push_back(field("strayBytes", number(layout.strayBytes)));
  return object(fields);
}

// Runs `answer`, turning what the tool throws into an answer of its own.
template <typename Answer>
std::string guarded(Answer answer) {
  try {
    return answer();
  } catch (const UsageError& e) {
    return errorAnswer(e.what());
  } catch (const IoError& e) {
    return errorAnswer(e.what());
  } catch (const std::bad_alloc&) {
    return errorAnswer("too little memory");
  }
}

}  // namespace

std::string pageListing(const PageFile& file) {
  return guarded([&] {
    const LocatedArchive where = locate(file);
    MemoryPlatform platform(platformFor(file, nullptr));
    const Catalog catalog = readCatalog(platform, file.name, where);
    std::vector<std::string> warnings;
    if (!locateWarning(where).empty()) warnings.push_back(locateWarning(where));
    for (const std::string& line : catalogWarnings(catalog)) warnings.push_back(line);
    return renderJson(catalog, where, file.name, &warnings);
  });
}

std::string pageFacts(const PageFile& file) {
  return guarded([&] {
    const LocatedArchive where = locate(file);
    RecordFollower follower;
    MemoryPlatform platform(platformFor(file, &follower));
    auto state = std::make_unique<RunState>(platform);
    RunState& r = *state;
    pointRunAt(r, file.name, where);
    r.flagW = 1;
    r.flagN = 1;
    r.flagP = 1;
    HeadersOnly headers;
    r.watchWith(follower);
    r.readDataAs(headers);
    run(r);
    const ArchiveRecordFacts& a = r.archiveRecords;
    std::string folder = a.defaultFolder;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return object({field("members", jsonList(follower.members())), field("keepFolders", flag(a.keepFolders == 1)),
                   field("defaultFolder", folder.empty() ? "null" : jsonString(folder, false)),
                   field("folders", jsonList(follower.folders())),
                   field("trust", trustJson(file, where.payloadOffset))});
  });
}

std::string pageTest(const PageFile& file, ProgressSink* progress) {
  return guarded([&] {
    const std::string seal = sealProblem(file, locate(file).payloadOffset);
    return runOver(file, nullptr, {}, progress, "Tested", true, seal);
  });
}

std::string pageExtract(const PageFile& file, OutputSink& sink, std::uint32_t member, ProgressSink* progress) {
  return pageExtract(file, sink, member, member, progress);
}

std::string pageExtract(const PageFile& file, OutputSink& sink, std::uint32_t first, std::uint32_t last,
                        ProgressSink* progress) {
  return guarded([&] { return runOver(file, &sink, {first, last}, progress, "Expanded"); });
}

}  // namespace sfx::tool
