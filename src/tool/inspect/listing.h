// The output of sfxtool list: a table for people, JSON for scripts.
#pragma once

#include <string>
#include <vector>

#include "tool/inspect/catalog.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

// The archive's notes, then one row per member (name, method, packed and
// unpacked size, ratio, date, time, CRC, stored path) with the member's
// notes below its row, marked "note:", then the totals. A stored path that
// extraction would not use, because it could lead out of the destination,
// is marked "(refused)".
std::string renderTable(const Catalog& catalog);

// The same as one JSON object: file, kind, archiveOffset,
// skippedBeforeArchive (bytes passed over to find the first header), selfName (for a
// self-extractor of ours), notes, members (index, name, method, methodName,
// packedSize, unpackedSize, date, time, crc, path or null, notes,
// headerOffset, skippedBytes), totals (members, packedSize, unpackedSize),
// endMarker and unreachableRecords. Ends with a line end.
std::string renderJson(const Catalog& catalog, const LocatedArchive& where, const std::string& file);

// Lines that tell of damage the run passed over: bytes skipped in front of
// a member, the end marker or a trailer record, a missing end marker, notes
// or paths that the program would never handle.
std::vector<std::string> catalogWarnings(const Catalog& catalog);

}  // namespace sfx::tool
