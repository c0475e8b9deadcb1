#include "tool/page/page_inspector.h"

#include <memory>
#include <new>
#include <vector>

#include "control/expand_member.h"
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

// Follows the run: what became of each member, and where its file went.
// As the sink of the run's platform, it passes on the files of member
// `wanted`, or of every member with `wanted` 0, to `inner` (none: drops them).
class MemberFollower final : public RunObserver, public MemberDataPolicy, public OutputSink {
 public:
  MemberFollower(std::uint32_t payloadOffset, OutputSink* inner, std::uint32_t wanted)
      : checker_(payloadOffset), inner_(inner), wanted_(wanted) {}

  // The platform follows the run once the first member starts.
  void platformFollowing(PagePlatform& platform) { platform_ = &platform; }

  void memberStarting(const RunState& run) override {
    if (++current_ == 1 && platform_) platform_->follow(run);
    checker_.memberStarting(run);
    paths_.emplace_back();
    refused_.push_back(runRefusesFolder(run));
  }
  // Only the wanted member is expanded; the others are passed over unread.
  bool readsData(const RunState&) override { return wanted_ == 0 || current_ == wanted_; }
  void memberDone(const RunState& run, MemberOutcome outcome) override {
    checker_.memberDone(run, outcome);
    if (passing_) paths_.back() = run.outputPath;
    passing_ = false;
  }

  void begin(const char* path) override {
    passing_ = inner_ && (wanted_ == 0 || current_ == wanted_);
    if (passing_) inner_->begin(path);
  }
  bool write(const std::uint8_t* bytes, std::uint32_t count) override {
    return !passing_ || inner_->write(bytes, count);
  }
  void end(bool keep, std::uint16_t date, std::uint16_t time) override {
    if (passing_) inner_->end(keep, date, time);
  }

  const MemberChecker& checker() const { return checker_; }
  // The path each member's file was handed over with; empty for one that
  // was not.
  const std::vector<std::string>& paths() const { return paths_; }
  // Whether each member's stored folder was refused.
  const std::vector<bool>& refused() const { return refused_; }

 private:
  MemberChecker checker_;
  OutputSink* inner_;
  std::uint32_t wanted_;
  PagePlatform* platform_ = nullptr;
  std::uint32_t current_ = 0;
  bool passing_ = false;
  std::vector<std::string> paths_;
  std::vector<bool> refused_;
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
std::string runJson(const RunState& run, const MemberFollower& follower, bool withPaths, const char* verb) {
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
  const bool damaged = tally.damaged > 0 || !problems.empty();
  return object({field("members", jsonList(members)), field("problems", jsonList(problems)),
                 field("summary", jsonString(tallySummary(verb, tally), false)),
                 field("damaged", flag(damaged)), field("readError", flag(readError))});
}

// Runs the program over the file with the run's flags for the page: no
// question, no note that waits; with a sink, the stored directories used
// and the files of member `member` (0: all) handed to it; without, every
// output dropped.
std::string runOver(const PageFile& file, OutputSink* sink, std::uint32_t member, ProgressSink* progress,
                    const char* verb) {
  const LocatedArchive where = locate(file);
  MemberFollower follower(where.payloadOffset, sink, member);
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
  watched.finished();
  return runJson(r, follower, sink != nullptr, verb);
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

std::string pageTest(const PageFile& file, ProgressSink* progress) {
  return guarded([&] { return runOver(file, nullptr, 0, progress, "Tested"); });
}

std::string pageExtract(const PageFile& file, OutputSink& sink, std::uint32_t member, ProgressSink* progress) {
  return guarded([&] { return runOver(file, &sink, member, progress, "Expanded"); });
}

}  // namespace sfx::tool
