// Pointing the program's run at a file for sfxtool list, test and extract.
#pragma once

#include <string>

#include "control/run_state.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

// A file descriptor on the null device, for a console nobody is to see and
// for keys that never come. Closed when it goes.
class NullDevice {
 public:
  NullDevice();
  ~NullDevice();
  NullDevice(const NullDevice&) = delete;
  NullDevice& operator=(const NullDevice&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Sets run.ownPath to `file`, and payloadOffset and selfName as `where`
// found them. Throws UsageError when the path does not fit.
void pointRunAt(RunState& run, const std::string& file, const LocatedArchive& where);

// The destination word for folder `dir`: empty for no folder, otherwise
// `dir` with a '\' behind it unless it ends in '\', '/' or ':'. Throws
// UsageError when it does not fit run.destination.
std::string destinationFor(const std::string& dir);

// The tool's exit code for the run's: 0 and 1 as they are; 7 for an I/O
// error and for too little memory, which only a failing system gives here.
int toolExitCode(const ExitCode& code);

}  // namespace sfx::tool
