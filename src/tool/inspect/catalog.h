// What an archive holds, as the program's own run meets it: the members'
// headers in the order the run reads them, the notes it shows and the
// stored paths it sets at each, and the records it never reaches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
  std::string longPath;        // its path on the sender's disk from the records of ours (UTF-8), or ""
  // A piece of a file stored in pieces: its number (from 1) and how many
  // there are; 0 and 0 for any other member.
  std::uint16_t piece = 0;
  std::uint16_t pieces = 0;
  std::vector<NoteText> notes;
};

// A damaged trailer record head that the trailer reader scanned past.
struct TrailerSkip {
  bool found;              // the scan found a record head behind it
  std::uint32_t bytes;     // with found: the bytes skipped up to that head
};

// How the walk over an archive ended.
struct CatalogEnd {
  bool endMarker = false;                // the walk ended at an end marker
  std::uint32_t endOffset = 0;           // where the walk ended
  std::uint32_t skippedBeforeEnd = 0;    // damaged bytes passed over in front of the end marker
  std::uint32_t unreachableRecords = 0;  // notes and paths the program never handles
};

struct Catalog : CatalogEnd {
  std::vector<NoteText> notes;           // notes of the archive as a whole
  std::vector<CatalogMember> members;    // numbered 1, 2, ... in this order
  std::vector<TrailerSkip> trailerSkips; // damaged record heads, in file order
};

// What the walk over an archive meets, told as it meets it, so that a
// listing can be written while the walk goes on, in memory that does not
// grow with the archive: first the archive's notes, then each member and
// its notes, then how the walk ended. A member is told before its notes,
// with the stored path it ends up with and the path the records of ours
// give it; a note's text comes in pieces of at
// most some tens of kilobytes.
class CatalogSink {
 public:
  virtual ~CatalogSink() = default;
  // A note starts: the archive's until the first member is told, from then
  // on the last member's. `length` is what its head states.
  virtual void noteStarting(std::uint32_t length) = 0;
  // The next piece of its text, as stored (code page 437).
  virtual void noteText(std::string_view text) = 0;
  // Its text has ended; fewer bytes than stated when the file ended first.
  virtual void noteEnded() = 0;
  // The next member, numbered from 1; `member.notes` is empty: they follow.
  virtual void member(const CatalogMember& member) = 0;
  // A damaged trailer record head that the trailer reader scanned past.
  virtual void trailerSkipped(const TrailerSkip& skip) = 0;
  // The walk has ended; nothing follows.
  virtual void ended(const CatalogEnd& end) = 0;
};

// Walks the archive in `file`, found there at `where`, by running the
// program's own run over it, and tells `sink` what it meets. The run goes
// through `sys` with every output file dropped (nothing is written, so
// nothing is asked), the archive's notes passed over as under /N and the
// members' data passed over unread: a listing needs their headers only. The
// run's console messages go to the console of `sys`. Behind the record at
// which the run stops, the rest of the trailer is read as the run would
// read it, to count the records that are never handled. Throws UsageError
// when the path does not fit, IoError when a read fails or the run finds
// too little memory (what was told until then stands).
void walkCatalog(Platform& sys, const std::string& file, const LocatedArchive& where, CatalogSink& sink);

// The whole catalog of the archive in `file`, as walkCatalog meets it, in
// memory; note texts keep their first kNoteKeptBytes.
Catalog readCatalog(Platform& sys, const std::string& file, const LocatedArchive& where);

}  // namespace sfx::tool
