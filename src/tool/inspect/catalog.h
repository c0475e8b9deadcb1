// What an archive holds, as the program's own run meets it: the members'
// headers in the order the run reads them, the notes it shows and the
// stored paths it sets at each, and the records it never reaches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/layout.h"
#include "platform/platform.h"
#include "tool/inspect/locate.h"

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
  std::string storedPath;      // as stored, with '\' separators, up to its first NUL
  std::vector<NoteText> notes;
};

// A damaged trailer record head that the trailer reader scanned past.
struct TrailerSkip {
  bool found;              // the scan found a record head behind it
  std::uint32_t bytes;     // with found: the bytes skipped up to that head
};

struct Catalog {
  std::vector<NoteText> notes;           // notes of the archive as a whole
  std::vector<CatalogMember> members;    // numbered 1, 2, ... in this order
  bool endMarker = false;                // the walk ended at an end marker
  std::uint32_t endOffset = 0;           // where the walk ended
  std::uint32_t skippedBeforeEnd = 0;    // damaged bytes passed over in front of the end marker
  std::uint32_t unreachableRecords = 0;  // notes and paths the program never handles
  std::vector<TrailerSkip> trailerSkips; // damaged record heads, in file order
};

// Reads the catalog of the archive in `file`, found there at `where`, by
// running the program's own run over it, through `sys` with every output
// file dropped (nothing is written, so nothing is asked) and the archive's
// notes passed over as under /N. The members' data is passed over unread:
// the catalog needs their headers only. The run's console messages go to the
// console of `sys`. Behind the record at which the run stops, the rest of
// the trailer is read as the run would read it, to count the records that
// are never handled. Throws UsageError when the path does not fit, IoError
// when a read fails or the run finds too little memory.
Catalog readCatalog(Platform& sys, const std::string& file, const LocatedArchive& where);

}  // namespace sfx::tool
