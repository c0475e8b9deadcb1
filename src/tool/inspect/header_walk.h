// The member headers alone, walked as the run walks them, without the run:
// for a first look over an archive that needs only its members' names.
#pragma once

#include "archive/trailer_reader.h"
#include "control/run_state.h"

namespace sfx::tool {

// Calls `visit` with each member header of the archive that `run` is
// pointed at (ownPath, payloadOffset), in the order the run would start
// the members, finding the same headers the same way (damaged ones passed
// over as the run passes over them, its messages dropped with the quiet
// walk's). True when that is all the run would know of the members' names:
// the trailer holds no records at all, so that every member's stored
// folder and path from the records are empty. False, with some or none of
// the members visited, when it holds some, or when the file could not be
// opened or read: the caller then needs the run itself. Uses the run's
// record as the run's first walk does; the record is not fit for a run
// afterwards.
template <class Visit>
bool walkHeadersAlone(RunState& run, Visit visit);

// The parts of walkHeadersAlone around the engine's own steps of its walk
// to the trailer (nextQuietHeader, readFirstTrailerHead): startHeaderWalk
// opens the file and leaves the handle at the first header (false when it
// cannot be opened); endHeaderWalk reads the trailer's first head, closes
// the file and says whether the trailer holds no records.
bool startHeaderWalk(RunState& run);
bool endHeaderWalk(RunState& run);

template <class Visit>
bool walkHeadersAlone(RunState& run, Visit visit) {
  if (!startHeaderWalk(run)) return false;
  while (nextQuietHeader(run)) visit(run.header);
  return endHeaderWalk(run);
}

}  // namespace sfx::tool
