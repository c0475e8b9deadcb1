// Pointing the program's run at a file for sfxtool list, test and extract.
#pragma once

#include <string>

#include "control/run_state.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

// Sets run.ownPath to `file`, and payloadOffset and selfName as `where`
// found them. Throws UsageError when the path does not fit.
void pointRunAt(RunState& run, const std::string& file, const LocatedArchive& where);

// The destination word for folder `dir`: empty for no folder, otherwise
// `dir` with a '\' behind it unless it ends in '\', '/' or ':'. Throws
// UsageError when it does not fit run.destination.
std::string destinationFor(const std::string& dir);

// Points the run's output at folder `dir` (a path in the system's form, ""
// for the current folder): run.destination is its word as the console shows
// it, run.systemDestination the folder itself. Throws UsageError when it
// does not fit.
void pointOutputAt(RunState& run, const std::string& dir);

}  // namespace sfx::tool
