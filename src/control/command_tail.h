// The command line: the command tail read into the option flags and the
// destination. The platform layer gives the tail (runningCommandTail).
#pragma once

#include "control/run_state.h"

namespace sfx {

// Reads a tail ended by CR into flagW, flagP, flagN and destination. An
// option is '/' and one letter in either case; only a blank or the end of
// the tail ends an option. Any other run of characters above blank is a
// destination word; the last one wins, and it gets a '\' appended unless it
// ends in '\' or ':'. A '"' in a word opens or closes a quoted stretch, in
// which blanks and other characters up to 20h belong to the word; the quotes
// are not part of it, so "my out" is the word my out and "" an empty word,
// the current folder. An unclosed quote runs to the end of the tail.
// Returns false, with destination empty, when the last word is longer than
// 4094 characters (kPathCapacity less the '\' and the NUL): such a word is
// never cut.
bool parseCommandTail(RunState& run, const char* tail);

}  // namespace sfx
