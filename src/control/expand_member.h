// Expanding one member into a file.
#pragma once

#include <cstddef>
#include <cstdint>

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
//
// A member whose record of ours joins it to those behind it (run.joined)
// begins a file in pieces: its path is built and asked about as a member's,
// and a short name falls back to the first piece's without its number;
// each piece behind it, which must agree with it (pieceAgrees), streams
// into the same open output, on the same bar, and is Joined; the last one
// puts the file in place, stamped as the first piece's record says, only
// when all were whole and of the size stated. A piece that fails is
// Damaged (or Failed) and drops the file; those behind it are Unread.
MemberOutcome expandMember(RunState& run);

// A file in pieces: members whose records of ours join them are written
// into one file, as expandMember describes, under the first piece's path.
//
// The piece `number` (a member number) of the file being joined has failed,
// or is missing: the file goes, the pieces behind are passed over, and,
// unless `what` is nullptr, the console says so on a line of its own:
// "Piece 2 of 4" `what` ("damaged: ", "missing: ") the file's path
// " not written.", with exit code 1.
void failJoined(RunState& run, std::uint16_t number, const char* what);

// The member whose data the run passes over unread: a piece of a file being
// joined, which then goes, missing that piece. Returns Unread.
MemberOutcome passMemberOver(RunState& run);

// The members have ended: a file being joined that lacks pieces goes, as
// missing the first of them.
void endJoined(RunState& run);

// Where the current member's file goes: run.systemDestination and the part
// of run.outputPath below the destination, or run.recordBelow where the
// records of ours gave the path.
MemberPath outputPathOf(const RunState& run);

// Creates the output file at `path`, making missing directories on the
// way. Returns 0 with `handle` set, or the error of the last create, not
// reported.
int createWithFolders(RunState& run, const MemberPath& path, Handle& handle);

// As createWithFolders, but returns the handle, or kNoHandle after the
// failure has been reported with run.outputPath.
Handle createOutputFile(RunState& run, const MemberPath& path);

// What a stored directory path is to the member it is stored for, under /P.
enum class StoredFolder : std::uint8_t {
  Below,      // a folder below the destination: the member goes there
  LeadsOut,   // a drive (':'), a '/' or a ".." component: it could lead
              // elsewhere, and is not used
  Unnamable,  // a control character, which no folder's name holds: the
              // member is not created
};

// Turns a stored directory path into one below the destination, in
// `below`, which has room for kStoredPathBytes: a leading '\' is dropped,
// and empty and "." components are passed over, as a "." names the folder
// it stands in (\A\.\\B\ gives A\B\, .\ gives the destination itself).
// A last component with no '\' behind it is kept as it is: the name follows
// it directly. `below` is set for Below and Unnamable.
StoredFolder storedFolderBelow(const char* stored, char* below);

// True when extraction under /P would not put a member into the folder
// `stored` names: the one rule for the program, the tool's listing and
// extraction, and the page.
bool storedFolderRefused(const char* stored);

// True when `text`, up to its NUL and at most `limit` bytes, holds a control
// character (below 20h, or 7Fh), which no name on the disk may hold.
bool holdsControlByte(const char* text, std::size_t limit);

// True when a member name names a file inside the directory it is put in,
// as a name on the disk may: not empty, no separator, no drive, not "." or
// "..", no control character.
bool isSafeMemberName(const char* name);

}  // namespace sfx
