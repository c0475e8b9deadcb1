// The member stream driver: reads a member's packed data in chunks, copies
// it (method 2) or runs it through the member's decoder, keeps the CRC-16
// and the progress bar, and writes the output.
#pragma once

#include <cstdint>

#include "control/run_state.h"
#include "decoders/method_decoder.h"

namespace sfx {

// No decoder call is offered more room than this.
inline constexpr std::uint16_t kLargestOffer = 4096;
// Pending output is written before a call when no more than this is free.
inline constexpr std::uint16_t kFlushThreshold = 500;
// Once a member's input is used up, no well-formed stream yields more than a
// string or a few items; a decoder that goes on past this is taken as damaged.
inline constexpr std::uint32_t kOutputAfterInputLimit = 65536;
// No member produces more than this, whatever its header states: the stream
// of one that does is stopped as damaged, before the byte past it is written.
inline constexpr std::uint32_t kMemberOutputLimit = kMostMemberBytes;

// Writes the `pending` bytes at the start of `block` to outputHandle and
// sets pending to 0. Returns 0, a system error code, or 101 when fewer bytes
// were written than asked.
int flushOutput(RunState& run, const std::uint8_t* block, std::uint16_t& pending);

// Streams the current member into outputHandle: method 2 (`decoder`
// nullptr) copied as it is read, methods 10 and 11 through `decoder`. The
// report tells how the stream ended and how many bytes it produced:
//   Complete     the member is complete, its CRC matched and its last bytes
//                are written, with the cursor back on the first cell of the
//                bar: "Finished. " is for the caller to print once the file
//                is in place. A piece of a file in pieces (run.joined) but
//                its last leaves the bar as it stands, for the next piece
//                to go on with: the bar is drawn empty at the first piece
//                and runs over the whole file.
//   CrcMismatch  the CRC did not match; reported, exit code 1.
//   DigestMismatch
//                the CRC matched, but not the digest that the member's
//                record of ours gives; reported as a CRC mismatch.
//   TooLong, GivenUp, RunsOn
//                a stream that cannot be a member's (more output than a
//                member holds, a decoder that gives it up or goes nowhere,
//                output without end after the packed data), stopped there
//                and reported as a CRC mismatch.
//   IoError      a read or write error, reported where the cursor stands.
// Only Complete leaves every byte written.
StreamReport streamMember(RunState& run, const MethodDecoder* decoder);

// A small member taken whole before any file is made: decoded into
// outputBuffer (a stored one read into inputBuffer) and checked, nothing
// written and nothing shown.
struct HeldMember {
  bool held = false;              // complete and checked, all of it at `bytes`
  bool stored = false;            // method 2: its bytes are the packed data
  const std::uint8_t* bytes = nullptr;
  std::uint32_t count = 0;        // bytes it produced
  std::uint32_t packedRead = 0;   // packed bytes read for it
};

// True when the current member may be held whole: a stored one whose packed
// data fits inputBuffer, another whose header states less output than
// outputBuffer holds before it would be written.
bool mayHoldWhole(const RunState& run, const MethodDecoder* decoder);

// Decodes the current member as streamMember does, but into memory alone.
// `held` only when it is complete and its CRC (and digest) matched; a
// member that is not (damaged, more output than its header said, a read
// error) is for releaseHeld and streamMember, which report it.
HeldMember holdWhole(RunState& run, const MethodDecoder* decoder);

// Puts the member handle back where holdWhole found it, for streamMember.
void releaseHeld(RunState& run, HeldMember& held);

// Draws the bar of a member held whole as streamMember draws it and returns
// its report: complete, cursor back on the first cell; or, `writeFailed`,
// as where its bytes could not be written (a stored member's bar empty, as
// each chunk is written before it counts), the error still to be reported.
StreamReport showHeld(RunState& run, const HeldMember& held, bool writeFailed);

}  // namespace sfx
