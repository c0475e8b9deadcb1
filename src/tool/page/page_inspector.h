// What the page that inspects a file in a browser asks of the engine: what
// the file is and what it holds, a test of every member, and the members
// expanded into files that are handed to the page. Each is the program's
// own run (or, for the listing, its own readers) over a MemoryPlatform whose
// one file is the page's. Each answer is one JSON object; the page shows
// names, paths and notes as text, never as markup.
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory_platform.h"

namespace sfx::tool {

// Told how far a test or an extraction has come.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // The run has read the file up to byte `done` of `total`.
  virtual void progress(std::uint32_t done, std::uint32_t total) = 0;
};

// The file the page was given: its name, which messages use, and its bytes.
struct PageFile {
  std::string name;
  ByteSource& source;
};

// What the file is and holds: the JSON of `sfxtool list --json` (the one
// schema, laid out in the README), read through the same writer, ending in
// warnings [text], the lines that list tells on standard error. A note
// keeps its first megabyte; notesMissing counts the rest. Names, paths and
// notes are code page 437 turned into Unicode, control bytes left as they
// are (escaped in the JSON). When the file is not such a file, or cannot be
// read: {"error": text}.
std::string pageListing(const PageFile& file);

// The program's run over the file with every output dropped, as sfxtool
// test does it: members [{index, name, result, status}] where status is
// "good", "damaged" (CRC mismatch), "unchecked" (a method without a decoder,
// a name refused) or "error"; problems [text] (bytes skipped in front of a
// header, a missing end marker); summary; damaged (a member or the
// structure); readError. {"error": text} as for the listing.
std::string pageTest(const PageFile& file, ProgressSink* progress);

// The program's run over the file with the stored directories used and
// every file replaced without a question, as `sfxtool extract --paths
// --overwrite` does it; the files go to `sink` with the paths the run gives
// them (member names below their stored directories). A member whose stored
// folder would lead out of the destination is not written (result "folder
// refused"). With `member` 0 every
// member is expanded; otherwise member number `member` alone, the others
// passed over unread (status "unread", left out of the summary). Answers as
// pageTest, each member with the `path` it was written to (or null).
std::string pageExtract(const PageFile& file, OutputSink& sink, std::uint32_t member, ProgressSink* progress);

}  // namespace sfx::tool
