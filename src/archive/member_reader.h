// Reads the member headers of the archive, recovering from damaged ones by
// scanning forward to the next header that passes the test.
#pragma once

#include <cstdint>

#include "control/run_state.h"

namespace sfx {

enum class HeaderResult { Member, End };

// Marker 0, method FFh and FFh in every byte from the name to the end: a
// header that any bytes the file does not supply leave failing the test.
void clearMemberHeader(std::uint8_t raw[kMemberHeaderBytes]);

// True for a header with marker 1Ah and method 0 (the end marker), or with
// method 1 to 11, packedSize below 2^31 and unpackedSize at most 30,081,023.
bool checkMemberHeader(const MemberHeader& header);

// The same test on the 29 bytes of a header as they lie in the file: true
// exactly when checkMemberHeader(decodeMemberHeader(raw)) is. The scan for
// the next header runs it on every marker it meets, in place, the most
// telling fields first: the method byte, then the sizes.
bool headerBytesPass(const std::uint8_t raw[kMemberHeaderBytes]);

// Reads the header at the current position of memberHandle into
// run.header. Member: a header that passed, method 1 to 11, the handle at
// its first packed byte. End: an end marker, the end of the file, or a read
// error already reported. A damaged header prints a warning and the scan
// goes on byte by byte to the next 1Ah that begins a header passing the
// test ("Skipped N bytes."); with quietFlag 1 neither message is printed.
// afterMarkerPosition is left one past the last marker looked at.
HeaderResult readMemberHeader(RunState& run);

// The current position of a handle.
std::uint32_t filePosition(RunState& run, Handle handle);

// Where the next header lies behind the member whose header is at
// `headerAt`: behind its 29 header bytes and its packedSize bytes of data.
// A sum past the largest file position is that position, at which the
// header reader ends the archive: a size from damaged data never wraps the
// walk round into bytes it has passed.
std::uint32_t nextHeaderAt(std::uint32_t headerAt, std::uint32_t packedSize);

}  // namespace sfx
