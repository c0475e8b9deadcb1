#include "control/run.h"

#include <cstring>

#include "archive/member_reader.h"
#include "archive/trailer_reader.h"
#include "control/command_tail.h"
#include "control/console.h"
#include "control/expand_member.h"
#include "control/memory_setup.h"
#include "control/record_facts.h"

namespace sfx {

namespace {

// Opens the program's own file. A failure is reported and, since nothing
// can be expanded, never ends the program as a success.
bool openOwnFile(RunState& run, Handle& handle) {
  const int error = run.sys.openForReading(SystemPath(run.ownPath), handle);
  if (error == dos::kOk) return true;
  reportOpenFailure(run, error, run.ownPath);
  run.exitCode.raise(ExitCode::kDosError);
  return false;
}

// Expands member after member, up to the end of the members or an error
// that ends the run.
void expandMembers(RunState& run) {
  std::uint32_t next = run.payloadOffset;
  for (;;) {
    run.sys.seek(run.memberHandle, next, SeekOrigin::FromStart);
    if (readMemberHeader(run) == HeaderResult::End) {
      endJoined(run);
      run.observer().membersEnded(run);
      return;
    }
    run.storedPath[0] = '\0';
    if (!showNotes(run)) return;
    // showNotes has moved memberIndex on to the next member's number.
    takeMemberRecords(run, run.memberNumber());
    // Past the last piece of a file in pieces, the members are its no more.
    if (run.memberNumber() > run.joined.lastPiece) run.joined.lastPiece = 0;
    // The notes are read through the other handle: this one is still right
    // behind the header.
    const std::uint32_t headerAt = filePosition(run, run.memberHandle) - static_cast<std::uint32_t>(kMemberHeaderBytes);
    next = nextHeaderAt(headerAt, run.header.packedSize);
    run.observer().memberStarting(run);
    const MemberOutcome outcome = run.dataPolicy().readsData(run) ? expandMember(run) : passMemberOver(run);
    run.observer().memberDone(run, outcome);
    if (run.exitCode.value >= ExitCode::kNoMemory) return;
  }
}

}  // namespace

void run(RunState& run) {
  if (!setUpMemory(run)) return;

  Handle first = kNoHandle;
  if (!openOwnFile(run, first)) return;
  run.memberHandle = first;
  run.sys.seek(first, run.payloadOffset, SeekOrigin::FromStart);
  if (!walkToTrailer(run)) return;
  takeArchiveRecords(run);

  Handle second = kNoHandle;
  if (!openOwnFile(run, second)) return;
  run.memberHandle = second;

  expandMembers(run);
  // A run that ended inside a file in pieces leaves nothing of it.
  if (run.outputHandle != kNoHandle) failJoined(run, 0, nullptr);
}

int startUp(Platform& platform, const char* tail, const ArchiveLocation& location) {
  // The run's record lives here for the whole run; its paths make it some
  // 12 KB, well within any stack.
  RunState r(platform);
  if (tail == nullptr) {
    // Expanding with a cut command line could put the files elsewhere.
    printLine(r, "Command line too long.");
    platform.flushConsole();
    return ExitCode::kDosError;
  }
  if (!parseCommandTail(r, tail)) {
    // Cut, the word would name another folder.
    printLine(r, "Destination too long.");
    platform.flushConsole();
    return ExitCode::kDosError;
  }
  if (!platform.systemFormOf(LogicPath(r.destination), r.systemDestination, sizeof r.systemDestination)) {
    reportOpenFailure(r, dos::kPathNotFound, r.destination);
    platform.flushConsole();
    return ExitCode::kDosError;
  }

  if (location.payloadOffset == 0) {
    // A program that was never joined to an archive has nothing to expand.
    printLine(r, "No archive is joined to this program.");
    platform.flushConsole();
    return ExitCode::kDosError;
  }
  r.payloadOffset = location.payloadOffset;
  std::strncpy(r.selfName, location.selfName, kNameBytes - 1);
  if (!platform.ownFilePath(r.ownPath, sizeof r.ownPath)) {
    std::strncpy(r.ownPath, r.selfName, sizeof r.ownPath - 1);
  }

  sfx::run(r);
  platform.flushConsole();
  return r.exitCode.value;
}

}  // namespace sfx
