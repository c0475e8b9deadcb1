// sfxtool test FILE
#include <algorithm>
#include <iostream>
#include <memory>

#include "control/run.h"
#include "platform/host_platform.h"
#include "tool/errors.h"
#include "tool/cli/inspect_options.h"
#include "tool/inspect/check.h"
#include "tool/cli/test_command.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/input_file.h"
#include "tool/inspect/locate.h"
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
// apart.
std::string storedName(const std::string& storedPath, const std::string& name) {
  return displayText(storedPath + name);
}

// Finds the width of the names' column (at least 12) in a first run over
// the headers and the trailer alone, with the members' data passed over
// unread: the lines can then be written as the test goes, the names lined
// up, in memory that does not grow with the archive.
class NameWidth final : public RunObserver {
 public:
  explicit NameWidth(const MemberSelection& selection) : selection_(selection) {}

  void memberStarting(const RunState& run) override {
    if (!selection_.selects(run.storedPath, memberName(run.header))) return;
    width = std::max(width, displayWidth(storedName(run.storedPath, memberName(run.header))));
  }

  std::size_t width = 12;

 private:
  const MemberSelection& selection_;
};

std::size_t nameWidth(Platform& real, const std::string& file, const LocatedArchive& where,
                      const MemberSelection& selection) {
  DiscardingPlatform discarding(real);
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
    selected_ = selection_.take(run.storedPath, memberName(run.header));
  }
  void memberStreamed(const RunState& run, const StreamReport& report) override {
    checker_.memberStreamed(run, report);
  }
  bool readsData(const RunState&) override { return selected_; }
  void memberDone(const RunState& run, MemberOutcome outcome) override {
    checker_.memberDone(run, outcome);
    const CheckedMember& m = checker_.members().back();
    if (m.skippedBytes != 0) {
      headersDamaged = true;
      warn("damaged header: " + std::to_string(m.skippedBytes) + " bytes skipped before " + displayText(m.name));
    }
    if (!selected_) return;
    ++tested;
    tally.count(m.outcome);
    const std::string stored = storedName(m.storedPath, m.name);
    if (const std::string size = sizeProblem(m, stored); !size.empty()) warn(size);
    if (form_.json) return writeJson(m);
    if (form_.quiet && m.outcome == MemberOutcome::Expanded) return;
    // A name wider than the first run found (the file changed in between)
    // stands out of line rather than being cut. The line goes out in one
    // write: an archive may hold a million members.
    const std::size_t taken = displayWidth(stored);
    line_.assign(stored);
    line_.append(form_.width > taken ? form_.width - taken : 0, ' ');
    line_ += "  ";
    line_ += outcomeText(m);
    line_ += '\n';
    std::cout.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  const MemberChecker& checker() const { return checker_; }

  Tally tally;
  std::uint64_t tested = 0;
  bool headersDamaged = false;

 private:
  void writeJson(const CheckedMember& m) {
    std::cout << (tested == 1 ? "\n" : ",\n") << "    {\"index\": " << checker_.started()
              << ", \"name\": " << jsonString(m.name)
              << ", \"path\": " << (m.storedPath.empty() ? std::string("null") : jsonString(m.storedPath))
              << ", \"outcome\": \"" << outcomeWord(m.outcome) << "\", \"detail\": " << jsonString(outcomeText(m), false)
              << "}" << std::flush;
  }

  MemberChecker checker_;
  MemberSelection& selection_;
  ReportForm form_;
  bool selected_ = true;
  std::string line_;  // the member's line, its room kept from one to the next
};

void writeJsonHead(const std::string& file) {
  std::cout << "{\n  \"file\": " << jsonString(file, false) << ",\n  \"members\": [" << std::flush;
}

void writeJsonEnd(const TestReport& report, bool damaged) {
  const Tally& t = report.tally;
  std::cout << (report.tested == 0 ? "],\n" : "\n  ],\n");
  std::cout << "  \"summary\": {\"members\": " << t.members << ", \"ok\": " << t.ok
            << ", \"crcMismatch\": " << t.damaged << ", \"notChecked\": " << t.unchecked
            << ", \"errors\": " << t.failed << "},\n";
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
  const std::string trust = trustLines(trustFacts(real, parsed.file, where), parsed.file);
  (form.json ? std::cerr : std::cout) << trust << std::flush;

  // The program's own run, with every output file dropped as it is written:
  // no file is in the way, so nothing is asked, and no note stops it.
  DiscardingPlatform discarding(real);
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
  bool headersDamaged = report.headersDamaged;
  const bool ioError = state->exitCode.value >= ExitCode::kNoMemory;
  if (!ioError) {
    const std::string problem = endProblem(*state, report.checker());
    if (!problem.empty()) {
      headersDamaged = true;
      warn(problem);
    }
  }
  if (form.json) {
    writeJsonEnd(report, headersDamaged || ioError);
  } else {
    std::cout << tallySummary("Tested", tally) << "\n" << std::flush;
  }
  const int unmatched = toldUnmatched(selection, std::cerr);
  if (ioError) {
    std::cerr << "sfxtool: a read error ended the test of " << shownName(parsed.file) << "\n";
    return kExitIo;
  }
  if (headersDamaged) std::cerr << "sfxtool: " << shownName(parsed.file) << " is damaged: members may be missing\n";
  return std::max(unmatched, tally.damaged > 0 || headersDamaged ? 1 : 0);
}

}  // namespace sfx::tool
