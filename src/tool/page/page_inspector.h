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

// What the records of ours say, as the program's run takes them (a record
// that fails its check says nothing), and the file's signature:
//   members [{index, recordPath (UTF-8, '/' between folders;
//     recordPathRefused instead for one the run would not use, which leaves
//     the member its short name), mode, modified (seconds since
//     1970, UTC), pieces and joinedSize (the first piece of a file stored in
//     pieces), digest (true when one is recorded)}], for the members that
//     have a record, each field only where the record gives it;
//   keepFolders; defaultFolder (or null); folders [path]: the folders the
//     run makes before any member, the empty folders among them;
//   trust {walked, problem (when not walked), authenticode, signature (when
//     signed: keyId as minisign shows it, algorithm "Ed" or "ED",
//     keyIdBytes, signature, trustedComment and globalSignature in hex,
//     signedEnd: the signed bytes are the file's first signedEnd, zeroed
//     [[offset, count]]: ranges read as zero bytes), strayOffset and
//     strayBytes: bytes that no signature covers}.
// {"error": text} as for the listing.
std::string pageFacts(const PageFile& file);

// The program's run over the file with every output dropped, as sfxtool
// test does it: members [{index, name, result, status}] where status is
// "good", "damaged" (CRC or digest mismatch), "unchecked" (a method without
// a decoder, a name refused) or "error"; problems [text] (bytes skipped in
// front of a header, a missing end marker); summary; damaged (a member, the
// structure or the seal); readError; archiveDigest: null, or what differs
// when the archive's bytes are not those its seal holds the digest of.
// {"error": text} as for the listing.
std::string pageTest(const PageFile& file, ProgressSink* progress);

// The program's run over the file with the stored directories used and
// every file replaced without a question, as `sfxtool extract --paths
// --overwrite` does it; the files go to `sink` with the paths the run gives
// them (member names below their stored directories). A member whose stored
// folder would lead out of the destination is not written (result "folder
// refused"). With `member` 0 every
// member is expanded; otherwise member number `member` alone, the others
// passed over unread (status "unread", left out of the summary). Answers as
// pageTest, each member with the `path` it was written to (or null). The
// pieces of a file stored in pieces reach the sink as one file, under the
// first piece's path, kept only when every piece is whole and they add up
// to the size recorded; `joined` tells of each such file met: {first,
// last, path (or null when none was begun), kept, brokenPiece (the first
// piece, from 1, that was not whole; 0 for none or for a wrong size)}.
std::string pageExtract(const PageFile& file, OutputSink& sink, std::uint32_t member, ProgressSink* progress);

// The same for members `first` to `last` (first 0: every member).
std::string pageExtract(const PageFile& file, OutputSink& sink, std::uint32_t first, std::uint32_t last,
                        ProgressSink* progress);

}  // namespace sfx::tool
