// The command line: the command tail read into the option flags and the
// destination. The platform layer gives the tail (runningCommandTail).
#pragma once

#include "control/run_state.h"

namespace sfx {

// Reads a tail ended by CR into flagW, flagP, flagN and destination. An
// option is '/' and one letter in either case; only a blank or the end of
// the tail ends an option. Any other run of characters above blank is a
// destination word; the last one wins, and it gets a '\' appended unless it
// ends in '\' or ':'.
void parseCommandTail(RunState& run, const char* tail);

}  // namespace sfx
