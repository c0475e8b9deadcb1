// Expanding one member into a file.
#pragma once

#include "control/run_state.h"

namespace sfx {

// Expands the member whose header the run read last: refuses a method it
// does not know and a name that would leave the destination, builds the
// output path, asks before replacing a file (unless /W), creates the file
// and missing directories, streams the member, stamps its date and time.
// A member that fails leaves no file behind, and a file that was there
// before stays as it was. A file that appears at the name while the member
// is expanded is asked about as any existing one, once the member is
// complete, and kept on no. The outcome is the file and the exit code.
MemberOutcome expandMember(RunState& run);

// Where the current member's file goes: run.systemDestination and the part
// of run.outputPath below the destination.
MemberPath outputPathOf(const RunState& run);

// Creates the output file at `path`, making missing directories on the
// way. Returns the handle, or -1 after the failure has been reported with
// run.outputPath.
Handle createOutputFile(RunState& run, const MemberPath& path);

// Turns a stored directory path into one below the destination: a leading
// '\' is dropped and empty components collapse (\A\\B\ gives A\B\).
// `below` has room for kStoredPathBytes. False for a path that could lead
// elsewhere: one with a drive (':'), a '/' or a ".." component.
bool relativeStoredPath(const char* stored, char* below);

// True when a member name names a file inside the directory it is put in:
// not empty, no separator, no drive, not "." or "..".
bool isSafeMemberName(const char* name);

}  // namespace sfx
