// The trailer records behind the end marker: notes for the archive and for
// single members, and the directories stored for members.
#pragma once

#include "control/run_state.h"

namespace sfx {

// Walks the member headers quietly to the end marker, keeps that handle as
// trailerHandle, and shows the archive's own notes. Returns false when the
// user declined to go on after them.
bool walkToTrailer(RunState& run);

// The two steps of that walk, for a caller that needs the headers alone.
// nextQuietHeader reads the header at memberHandle's position into
// run.header and, for a member, moves the handle behind its data; false at
// the end of the members (run.quietFlag 1 keeps the header reader quiet).
// readFirstTrailerHead, once the members have ended, keeps memberHandle as
// trailerHandle and reads the trailer's first head into pendingRecord,
// `trailerAt` set to where the trailer begins; true when that head ended the
// trailer at once, so that it holds no records of any kind.
bool nextQuietHeader(RunState& run);
bool readFirstTrailerHead(RunState& run, std::uint32_t& trailerAt);

// Reads the next record head of type 1 or 2 into pendingRecord, passing
// over other types, with trailerHandle left at its data. False when the
// records end (type 0, a head cut short, the end of the file, or a read
// error), with pendingRecord's memberIndex then FFFFh. A head without its
// marker prints a warning and the scan looks for the next acceptable one.
bool readTrailerRecord(RunState& run);

// Handles the trailer records of the member numbered memberIndex, then
// advances memberIndex. Returns false when the user declined to go on. With
// recordsAhead 1 and records for the member, they are first read ahead
// (no warning printed: those come as they are handled; a read error is
// reported) and the observer is told the stored path they leave it with;
// they are then handled as without.
bool showNotes(RunState& run);

}  // namespace sfx
