// sfxtool test FILE
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

#include "control/run.h"
#include "platform/host_platform.h"
#include "tool/errors.h"
#include "tool/cli/inspect_options.h"
#include "tool/inspect/check.h"
#include "tool/cli/test_command.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/header_walk.h"
#include "tool/inspect/input_file.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/reading_ahead_platform.h"
#include "tool/inspect/trust_facts.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/selection.h"
#include "tool/inspect/tally.h"
#include "tool/inspect/text.h"
#include "tool/text/method_names.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

namespace {

void warn(const std::string& text) {
  std::cout.flush();
  std::cerr << "sfxtool: warning: " << text << "\n" << std::flush;
}

// Each member with its stored folder, so that two of one name can be told
// apart, or by the path on the sender's disk that the records of ours give
// it.
std::string storedName(const std::string& storedPath, const std::string& name, const std::string& longPath) {
  return longPath.empty() ? displayText(storedPath + name) : shownName(longPath);
}

// True for a name whose bytes all show as themselves: displayText gives
// it back as it is, each byte one column wide.
bool showsAsStored(const std::string& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte - 0x20u >= 0x5Fu && byte != '\t') return false;
  }
  return true;
}

// The width a name shown by storedName takes on the console: that of the
// name itself where it shows as it is stored.
std::size_t shownWidth(const std::string& storedPath, const std::string& name, const std::string& longPath) {
  if (storedPath.empty() && longPath.empty() && showsAsStored(name)) return name.size();
  return displayWidth(storedName(storedPath, name, longPath));
}

// Follows a run over the headers and the trailer alone for the width of
// the names' column: the names the records of ours give the members count.
class NameWidth final : public RunObserver {
 public:
  explicit NameWidth(const MemberSelection& selection) : selection_(selection) {}

  void memberStarting(const RunState& run) override {
    const std::string name = memberName(run.header);
    const std::string longPath = run.memberRecords.path;
    if (!selection_.selects({run.storedPath, name, longPath})) return;
    width = std::max(width, shownWidth(run.storedPath, name, longPath));
  }

  std::size_t width = 12;

 private:
  const MemberSelection& selection_;
};

// Finds the width of the names' column (at least 12) before the test, with
// the members' data passed over unread: the lines can then be written as
// the test goes, the names lined up, in memory that does not grow with the
// archive. An archive whose trailer holds no records names its members by
// their headers alone, which a walk over the headers finds; one with
// records takes a run over the headers and the trailer, which reads them
// as the test will.
std::size_t nameWidth(Platform& real, const std::string& file, const LocatedArchive& where,
                      const MemberSelection& selection) {
  DiscardingPlatform discarding(real, Reading::Ahead);
  {
    auto walk = std::make_unique<RunState>(discarding);
    pointRunAt(*walk, file, where);
    std::size_t width = 12;
    const std::string none;
    std::string name;
    const bool alone = walkHeadersAlone(*walk, [&](const MemberHeader& header) {
      name.assign(header.name, strnlen(header.name, kNameBytes));
      if (selection.selects({none, name, none})) width = std::max(width, shownWidth(none, name, none));
    });
    if (alone) return width;
  }
  auto state = std::make_unique<RunState>(discarding);
  pointRunAt(*state, file, where);
  state->flagW = 1;
  state->flagN = 1;
  NameWidth width(selection);
  state->watchWith(width);
  HeadersOnly headersOnly;
  state->readDataAs(headersOnly);
  // A read that fails here fails again in the test, which tells it.
  run(*state);
  return width.width;
}

// A member's outcome in the JSON report, as the tally counts it (test
// reads every member it reports).
const char* outcomeWord(MemberOutcome outcome) {
  switch (countedAs(outcome)) {
    case Counted::Ok:
      return "ok";
    case Counted::Damaged:
      return "crc-mismatch";
    case Counted::Nothing:
    case Counted::Unchecked:
      return "not-checked";
    case Counted::Failed:
      break;
  }
  return "error";
}

// How test reports: a line per member (with -q only those not OK), or a
// JSON object with one entry per member.
struct ReportForm {
  bool json = false;
  bool quiet = false;
  std::size_t width = 12;  // of the names' column
};

// Follows the test run and writes each chosen member's line, and a warning
// of the damage in front of any member, as soon as the member is done.
class TestReport final : public RunObserver, public MemberDataPolicy {
 public:
  TestReport(std::uint32_t payloadOffset, MemberSelection& selection, ReportForm form)
      : checker_(payloadOffset, KeptMembers::Last), selection_(selection), form_(form) {}

  void memberStarting(const RunState& run) override {
    checker_.memberStarting(run);
    const CheckedMember& m = checker_.members().back();
    // The pieces behind the first of a file in pieces are tested with it.
    selected_ = selection_.take({m.storedPath, m.name, m.longPath}) || run.joined.lastPiece != 0;
  }
  void memberStreamed(const RunState& run, const StreamReport& report) override {
    checker_.memberStreamed(run, report);
  }
  bool readsData(const RunState&) override { return selected_; }
  void membersEnded(const RunState& run) override {
    // A file in pieces whose last pieces the archive lacks.
    const JoinedFile& joined = run.joined;
    if (joined.lastPiece == 0 || run.memberIndex > joined.lastPiece) return;
    if (joinVerdict_.empty()) joinVerdict_ = pieceText(run, run.memberIndex) + " missing", piecesMissing = true;
    tellJoined(run);
  }
  void memberDone(const RunState& run, MemberOutcome outcome) override {
    checker_.memberDone(run, outcome);
    // The pieces of a file in pieces: the first that fails breaks it.
    const bool piece = run.joined.lastPiece != 0;
    if (piece && run.memberNumber() == run.joined.lastPiece - run.joined.pieces + 1) joinVerdict_.clear();
    if (piece && joinVerdict_.empty() && outcome != MemberOutcome::Joined && outcome != MemberOutcome::Expanded) {
      joinVerdict_ = pieceText(run, run.memberNumber()) + ": " + outcomeText(checker_.members().back());
    }
    const CheckedMember& m = checker_.members().back();
    if (m.skippedBytes != 0) {
      headersDamaged = true;
      warn("damaged header: " + std::to_string(m.skippedBytes) + " bytes skipped before " + displayText(m.name));
    }
    if (!selected_) return;
    ++tested;
    tally.count(m.outcome);
    // A name stored without a folder or a path from the records that shows
    // as it is stored is its own shown form: no copy is made of it.
    const bool plain = m.storedPath.empty() && m.longPath.empty() && showsAsStored(m.name);
    const std::string stored = plain ? std::string() : storedName(m.storedPath, m.name, m.longPath);
    const std::string& shown = plain ? m.name : stored;
    if (const std::string size = sizeProblem(m, shown); !size.empty()) warn(size);
    if (form_.json) {
      writeJson(m);
    } else if (!form_.quiet || countedAs(m.outcome) != Counted::Ok) {
      // A name wider than the first run found (the file changed in between)
      // stands out of line rather than being cut. The line goes out in one
      // write: an archive may hold a million members.
      const std::size_t taken = plain ? shown.size() : displayWidth(shown);
      line_.assign(shown);
      line_.append(form_.width > taken ? form_.width - taken : 0, ' ');
      line_ += "  ";
      if (m.outcome == MemberOutcome::Expanded || m.outcome == MemberOutcome::Joined) {
        line_ += "OK";  // as outcomeText says it
      } else {
        line_ += outcomeText(m);
      }
      // The pieces of one file share its path: each says which it is.
      if (piece) line_ += ", " + pieceText(run, run.memberNumber());
      line_ += '\n';
      std::cout.rdbuf()->sputn(line_.data(), static_cast<std::streamsize>(line_.size()));
    }
    if (piece && run.memberNumber() == run.joined.lastPiece) tellJoined(run);
  }

  const MemberChecker& checker() const { return checker_; }

  Tally tally;
  std::uint64_t tested = 0;
  bool headersDamaged = false;

  bool piecesMissing = false;  // a file in pieces lacks some: the archive is damaged
  // The files in pieces, for the JSON report.
  std::vector<std::string> joinedJson;

 private:
  // What became of a file in pieces, once its last piece is done or the
  // members have ended: a line of its own behind its pieces' lines, with
  // its path ("NAME  joined from 3 pieces: OK"), or an entry for the JSON
  // report.
  void tellJoined(const RunState& run) {
    const JoinedFile& joined = run.joined;
    // Its path on the sender's disk, or the short name it would take.
    const std::string path = joined.first.path[0] != '\0' ? std::string(joined.first.path)
                                                           : displayText(run.outputPath + run.outputBelow);
    const std::string verdict = joinVerdict_.empty() ? "OK" : "not whole, " + joinVerdict_;
    if (joinVerdict_.empty() && !form_.json && form_.quiet) return;
    if (form_.json) {
      joinedJson.push_back("{\"path\": " + jsonString(path, false) + ", \"pieces\": " + std::to_string(joined.pieces) +
                           ", \"whole\": " + (joinVerdict_.empty() ? "true" : "false") +
                           ", \"detail\": " + jsonString(verdict, false) + "}");
      return;
    }
    std::cout << shownName(path) << "  joined from " << joined.pieces << " pieces: " << verdict << "\n";
  }

  void writeJson(const CheckedMember& m) {
    std::cout << (tested == 1 ? "\n" : ",\n") << "    {\"index\": " << checker_.started()
              << ", \"name\": " << jsonString(m.name)
              << ", \"path\": " << (m.storedPath.empty() ? std::string("null") : jsonString(m.storedPath))
              << ", \"longPath\": " << (m.longPath.empty() ? std::string("null") : jsonString(m.longPath, false))
              << ", \"outcome\": \"" << outcomeWord(m.outcome) << "\", \"detail\": " << jsonString(outcomeText(m), false)
              << "}" << std::flush;
  }

  MemberChecker checker_;
  MemberSelection& selection_;
  ReportForm form_;
  bool selected_ = true;
  std::string joinVerdict_;  // of the file in pieces being tested: empty while it is whole
  std::string line_;         // the member's line, its room kept from one to the next
};

void writeJsonHead(const std::string& file) {
  std::cout << "{\n  \"file\": " << jsonString(file, false) << ",\n  \"members\": [" << std::flush;
}

void writeJsonEnd(const TestReport& report, bool damaged, const std::string& archiveDigest) {
  const Tally& t = report.tally;
  std::cout << (report.tested == 0 ? "],\n" : "\n  ],\n");
  if (!report.joinedJson.empty()) {
    std::cout << "  \"joined\": [";
    for (std::size_t i = 0; i < report.joinedJson.size(); ++i) {
      std::cout << (i == 0 ? "\n    " : ",\n    ") << report.joinedJson[i];
    }
    std::cout << "\n  ],\n";
  }
  std::cout << "  \"summary\": {\"members\": " << t.members << ", \"ok\": " << t.ok
            << ", \"crcMismatch\": " << t.damaged << ", \"notChecked\": " << t.unchecked
            << ", \"errors\": " << t.failed << "},\n";
  std::cout << "  \"archiveDigest\": " << archiveDigest << ",\n";
  std::cout << "  \"damaged\": " << (damaged ? "true" : "false") << "\n}\n" << std::flush;
}

}  // namespace

int runTest(const CommandLine& line) {
  const InspectArgs parsed = inspectArgsFrom(line, "test");
  HostOptions options;
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  HostPlatform host(options);
  InputFile real(host, parsed.file);
  const LocatedArchive where = real.locate();
  MemberSelection selection(parsed.members, parsed.excludes);
  ReportForm form;
  form.json = parsed.json;
  form.quiet = parsed.quiet;
  if (!form.json) form.width = nameWidth(real, parsed.file, where, selection);

  // Member lines and the summary are the report, on standard output; the
  // damage the run passed over is told on standard error, where it happens.
  const std::string located = locateWarning(where);
  if (!located.empty()) warn(located);
  // The seal's check reads the headers one by one too.
  ReadingAheadPlatform trustReading(real);
  const TrustFacts facts = trustFacts(trustReading, parsed.file, where, true);
  std::string trust = trustLines(facts, parsed.file);
  const bool sealBroken = facts.seal == Seal::Changed;
  if (sealBroken) {
    warn(sealLine(facts, parsed.file));
  } else if (const std::string seal = sealLine(facts, parsed.file); !seal.empty() && !form.quiet) {
    // Quiet, only the problems are told.
    trust += seal + "\n";
  }
  (form.json ? std::cerr : std::cout) << trust << std::flush;

  // The program's own run, with every output file dropped as it is written:
  // no file is in the way, so nothing is asked, and no note stops it. The
  // file is read ahead of the run in large pieces.
  DiscardingPlatform discarding(real, Reading::Ahead);
  auto state = std::make_unique<RunState>(discarding);
  pointRunAt(*state, parsed.file, where);
  state->flagW = 1;
  state->flagN = 1;
  TestReport report(where.payloadOffset, selection, form);
  state->watchWith(report);
  state->readDataAs(report);
  if (form.json) writeJsonHead(parsed.file);
  run(*state);
  host.flushConsole();

  Tally& tally = report.tally;
  bool headersDamaged = report.headersDamaged || report.piecesMissing;
  const bool ioError = state->exitCode.value >= ExitCode::kNoMemory;
  if (!ioError) {
    const std::string problem = endProblem(*state, report.checker());
    if (!problem.empty()) {
      headersDamaged = true;
      warn(problem);
    }
  }
  if (form.json) {
    writeJsonEnd(report, headersDamaged || ioError || sealBroken, sealJson(facts));
  } else {
    std::cout << tallySummary("Tested", tally) << "\n" << std::flush;
  }
  const int unmatched = toldUnmatched(selection, std::cerr);
  if (ioError) {
    std::cerr << "sfxtool: a read error ended the test of " << shownName(parsed.file) << "\n";
    return kExitIo;
  }
  if (headersDamaged) std::cerr << "sfxtool: " << shownName(parsed.file) << " is damaged: members may be missing\n";
  if (sealBroken) {
    std::cerr << "sfxtool: " << shownName(parsed.file) << " is damaged: its archive digest does not match\n";
  }
  return std::max(unmatched, tally.damaged > 0 || headersDamaged || sealBroken ? 1 : 0);
}

}  // namespace sfx::tool
