// sfxtool test FILE
#include <algorithm>
#include <iostream>
#include <memory>

#include "control/run.h"
#include "platform/host_platform.h"
#include "tool/errors.h"
#include "tool/cli/inspect_args.h"
#include "tool/inspect/check.h"
#include "tool/cli/test_command.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/text.h"
#include "tool/text/method_names.h"

namespace sfx::tool {

namespace {

struct Tally {
  std::size_t ok = 0, damaged = 0, unchecked = 0, failed = 0;
};

std::string summary(std::size_t members, const Tally& t) {
  std::string text = "Tested " + std::to_string(members) + (members == 1 ? " member: " : " members: ") +
                     std::to_string(t.ok) + " OK";
  if (t.damaged > 0) text += ", " + std::to_string(t.damaged) + " CRC mismatch";
  if (t.unchecked > 0) text += ", " + std::to_string(t.unchecked) + " not checked";
  if (t.failed > 0) text += ", " + std::to_string(t.failed) + " error";
  return text + ".\n";
}

void count(MemberOutcome outcome, Tally& tally) {
  switch (outcome) {
    case MemberOutcome::Expanded:
      ++tally.ok;
      break;
    case MemberOutcome::Damaged:
      ++tally.damaged;
      break;
    case MemberOutcome::Unsupported:
    case MemberOutcome::NotCreated:
    case MemberOutcome::Unread:
      ++tally.unchecked;
      break;
    case MemberOutcome::Declined:
    case MemberOutcome::Failed:
      ++tally.failed;
      break;
  }
}

void warn(const std::string& text) {
  std::cout.flush();
  std::cerr << "sfxtool: warning: " << text << "\n" << std::flush;
}

}  // namespace

int runTest(const CommandLine& line) {
  const InspectArgs parsed = inspectArgsFrom(line, "test");
  HostOptions options;
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  HostPlatform real(options);
  const LocatedArchive where = locateArchive(real, parsed.file);

  // The program's own run, with every output file dropped as it is written:
  // no file is in the way, so nothing is asked, and no note stops it.
  DiscardingPlatform discarding(real);
  auto state = std::make_unique<RunState>(discarding);
  pointRunAt(*state, parsed.file, where);
  state->flagW = 1;
  state->flagN = 1;
  MemberChecker checker(where.payloadOffset);
  state->observer = &checker;
  run(*state);
  real.flushConsole();

  // Member lines and the summary are the report, on standard output; the
  // damage the run passed over is told on standard error, where it happens.
  const std::string located = locateWarning(where);
  if (!located.empty()) warn(located);
  Tally tally;
  bool headersDamaged = false;
  // Each member with its stored folder, so that two of one name can be told
  // apart; the names line up.
  std::size_t width = 12;
  for (const CheckedMember& m : checker.members()) {
    width = std::max(width, displayWidth(displayText(m.storedPath + m.name)));
  }
  for (const CheckedMember& m : checker.members()) {
    if (m.skippedBytes != 0) {
      headersDamaged = true;
      warn("damaged header: " + std::to_string(m.skippedBytes) + " bytes skipped before " + displayText(m.name));
    }
    const std::string stored = displayText(m.storedPath + m.name);
    std::cout << stored << std::string(width - displayWidth(stored), ' ') << "  " << outcomeText(m) << "\n";
    if (const std::string size = sizeProblem(m, stored); !size.empty()) warn(size);
    count(m.outcome, tally);
  }
  const bool ioError = state->exitCode.value >= ExitCode::kNoMemory;
  if (!ioError) {
    const std::string problem = endProblem(*state, checker);
    if (!problem.empty()) {
      headersDamaged = true;
      warn(problem);
    }
  }
  std::cout << summary(checker.members().size(), tally) << std::flush;
  if (ioError) {
    std::cerr << "sfxtool: a read error ended the test of " << parsed.file << "\n";
    return kExitIo;
  }
  if (headersDamaged) std::cerr << "sfxtool: " << parsed.file << " is damaged: members may be missing\n";
  return tally.damaged > 0 || headersDamaged ? 1 : 0;
}

}  // namespace sfx::tool
