// What an archive holds, read with the program's own header and trailer
// readers: the members' headers in the order the program meets them, and
// the notes and stored paths it would handle at each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/layout.h"
#include "control/run_state.h"

namespace sfx::tool {

// Note texts longer than this keep only their start in a catalog.
inline constexpr std::uint32_t kNoteKeptBytes = 1 << 20;

struct NoteText {
  std::string text;     // the bytes as stored (code page 437), at most kNoteKeptBytes
  std::uint32_t length; // the length the record states
};

struct CatalogMember {
  std::uint32_t headerOffset;  // file position of its header
  std::uint32_t skippedBytes;  // damaged bytes passed over in front of it
  MemberHeader header;
  bool hasPath = false;        // a stored path record was handled for it
  std::string storedPath;      // as stored, with '\' separators
  std::vector<NoteText> notes;
};

struct Catalog {
  std::vector<NoteText> notes;           // notes of the archive as a whole
  std::vector<CatalogMember> members;    // numbered 1, 2, ... in this order
  bool endMarker = false;                // the walk ended at an end marker
  std::uint32_t endOffset = 0;           // where the walk ended
  std::uint32_t skippedBeforeEnd = 0;    // damaged bytes passed over in front of the end marker
  std::uint32_t unreachableRecords = 0;  // notes and paths the program never handles
};

// Reads the catalog of the archive that `run` points at (run.ownPath and
// run.payloadOffset set, run.sys the platform to read through). The headers
// are walked quietly as the program's own walk does, then the trailer
// records are read one by one behind the end marker and given to the
// members they belong to, by the rules the program follows: a record for a
// number already passed, and every record behind it, is never handled; nor
// is one for a number beyond the last member. Warnings of the trailer
// reader go to the run's console. Throws IoError when a read fails.
Catalog readCatalog(RunState& run);

}  // namespace sfx::tool
