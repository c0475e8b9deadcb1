// Reading the records of ours (archive/extension_record.h) out of the
// trailer, as the run reaches the archive and each member.
//
// They are read apart from the plain records: through the same handle, but
// from a place of their own (run.extensions), which is put back each time,
// so that the plain records are read, waited for and shown exactly as
// without them. Records of ours are taken in the order of their
// memberIndex, the archive's first: one of a member the run has passed is
// passed over, one of a later member is held for it. A record that fails
// its check is as if it were not there; a read error is reported as any
// other, and ends the records of ours.
#pragma once

#include <cstdint>

#include "control/run_state.h"

namespace sfx {

// The records of ours are looked for from `trailerAt`, the first trailer
// head behind the end marker, on.
void startExtensionRecords(RunState& run, std::uint32_t trailerAt);

// The next record of ours for member `index` (0: the archive), checked,
// into `record`, whose fields point into run.extensions.data until the next
// call. False when no further one is there for `index`. The position of
// run.trailerHandle is left as it was.
bool nextExtensionRecord(RunState& run, std::uint16_t index, ExtensionRecord& record);

}  // namespace sfx
