// The program's spine: start-up and the run over all members.
#pragma once

#include <cstdint>

#include "control/run_state.h"

namespace sfx {

// Where the archive lies in the program's own file.
struct ArchiveLocation {
  std::uint32_t payloadOffset;  // first member header; 0 when none is joined
  const char* selfName;         // the file's own name, the fallback path
};

// The run: sets up memory, opens the program's own file twice, walks the
// archive to its trailer and shows its notes, then reads member after member
// while the exit code stays below 2, showing its notes and expanding it (or,
// where run.dataPolicy() says so, passing its data over unread). The outcome
// is in run.exitCode; run.observer() is told as it goes. run.ownPath must
// hold the file's path.
void run(RunState& run);

// Start-up: reads the options and destination from the command tail (the
// text behind the program's name, ended by CR), finds the program's own
// file, runs, and returns the process exit code. A null `tail` stands for a
// command line too long to be read: that is reported, and nothing is
// expanded; so is a destination longer than the run can hold. Nothing here
// ends the process.
int startUp(Platform& platform, const char* tail, const ArchiveLocation& location);

}  // namespace sfx
