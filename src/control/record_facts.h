// What the records of ours (docs/records.md) say, taken into the run: the
// sender's defaults and the empty folders for the archive; the path, mode,
// time, joined pieces and digest for each member. And the rules by which a
// path from them becomes one below the destination: those of a stored
// folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/run_state.h"

namespace sfx {

// Takes the archive's records of ours, once its notes have been shown.
// Where run.senderDefaults lets them, the sender's defaults apply:
// keep-folders sets flagP, and the default folder (only when no destination
// was named, and only as a folder below it) becomes
// run.archiveRecords.defaultFolder. Then, under /P, the empty folders are
// made below the destination and the default folder. A folder that could
// lead elsewhere, or be no name on the disk, is said and not used.
void takeArchiveRecords(RunState& run);

// Takes the records of ours for member number `index` into
// run.memberRecords, which starts afresh.
void takeMemberRecords(RunState& run, std::uint16_t index);

// Makes the destination (when one is named) and every folder of path.below
// up to its last '\', from the outermost in. Those that exist already, or
// cannot be made, cost a failed request and nothing else.
void makeFoldersOf(RunState& run, const MemberPath& path);

// Turns a path from the records of ours (UTF-8, '/' between folders) into
// one below the destination in the logic's form, in `below` (room for
// `room` bytes with the NUL): '\' between its components, empty and "."
// components passed over. False when it could lead elsewhere or can be no
// name: nothing left, a '/' first, a ':' (a drive or a stream), a '\', a
// ".." component, a control character, bytes that are not UTF-8, or more
// than `room` holds.
bool recordPathBelow(std::string_view path, char* below, std::size_t room);

// The code page 437 form of the UTF-8 `text` in `out` (room for `room`
// bytes with the NUL), as the console shows names: a character that code
// page lacks, or a byte that is not UTF-8, becomes '?'. True when every
// character was shown as it is and the whole text fits.
bool cp437FormOf(std::string_view text, char* out, std::size_t room);

// Appends the UTF-8 form of the code page 437 `text` (up to its NUL) to
// `out` at `length`, with room for `room` bytes and the NUL. False when it
// does not fit.
bool appendUtf8OfCp437(const char* text, char* out, std::size_t& length, std::size_t room);

}  // namespace sfx
