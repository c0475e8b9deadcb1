// Console output and failure reporting. The run writes to the console only
// through these, so that a terminal is shielded from archive text in one place.
#pragma once

#include <cstdint>

#include "control/run_state.h"

namespace sfx {

// Writes the bytes of a NUL-terminated text as they are.
void printText(RunState& run, const char* text);
// A text, then CR LF.
void printLine(RunState& run, const char* text);
// A name or a path (a member's, the destination, the program's own file) as
// one piece of text of its own: on a terminal, every control byte in it is
// shown as \xNN rather than acted on.
void printName(RunState& run, const char* name);
// A note's text, from the archive, starts: what follows up to endNote is one
// piece, however many prints it takes. On a terminal nothing it leaves open
// reaches past endNote.
void beginNote(RunState& run);
void endNote(RunState& run);
// An unsigned number in decimal, without leading zeros.
void printNumber(RunState& run, std::uint32_t value);
// Prints " [Y/N]:", reads keys until Y, y, N or n, then CR LF. The end of
// the input answers no.
bool askYesNo(RunState& run);

// Sets the exit code to 7 and prints the error table's text for `code`
// (its low 8 bits).
void reportDosError(RunState& run, int code);
// True for the codes of a failed open or create that pass the member over
// (those below 6: not found, too many open files, access denied); the others
// end the run.
constexpr bool isOpenRefusal(int code) { return code < 6; }
// A failed open or create: a refusal prints "Could not open " and the path
// and leaves the exit code alone; others go to reportDosError. Returns -1.
int reportOpenFailure(RunState& run, int code, const char* path);
// Prints "Insufficient Memory" and raises the exit code to at least 2.
void reportNoMemory(RunState& run);

// The error table's text for a code.
const char* errorText(int code);

}  // namespace sfx
