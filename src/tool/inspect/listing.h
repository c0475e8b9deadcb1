// The output of sfxtool list: a table for people, JSON for scripts, each
// written as the walk over the archive goes, and the warnings of damage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tool/inspect/catalog.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

enum class ListingFormat {
  // The archive's notes, then one row per member (name, method, packed and
  // unpacked size, ratio, date, time, CRC, stored path) with the member's
  // notes below its row, marked "note:", then the totals. A stored path that
  // extraction would not use, because it could lead out of the destination,
  // is marked "(refused)". A member whose records of ours give it a path on
  // the sender's disk is named by it instead: its last part as the name,
  // the folders before it as the path (marked "(refused)" when extraction
  // would fall back to the stored name); verbose, its stored folder and
  // name follow below the row, marked "stored as:".
  Table,
  // The same as one JSON object, the one schema of every listing in JSON
  // (the page's too), laid out in the README: file, kind, archiveOffset,
  // skippedBeforeArchive (bytes passed over to find the first header),
  // selfName (for a self-extractor of ours), imageLength (for an MS-DOS
  // executable), notes (their texts) and notesMissing (for each, the bytes
  // its head states that the listing does not hold), members (index, name,
  // method, methodName, methodLabel, packedSize, unpackedSize, ratio, date,
  // time, crc, path or null, pathRefused, longPath or null, longPathRefused,
  // notes, notesMissing, headerOffset, skippedBytes), totals (members,
  // packedSize, unpackedSize, ratio), endMarker and unreachableRecords, and
  // signatures (the key ID of the file's signature or null, and whether it
  // carries an Authenticode one) and archiveDigest ("ok", "mismatch" or
  // null) when given. Ends with a line end.
  Json,
};

// Whether a member is to be listed; every member is when none is given.
using MemberFilter = std::function<bool(const CatalogMember& member)>;

// What a listing shows beyond the catalog.
struct ListingExtras {
  bool verbose = false;       // the table shows the stored names of members named by their long path
  std::string signatures;     // a JSON value for "signatures", or "" for none
  std::string archiveDigest;  // a JSON value for "archiveDigest", or "" for none
};

// A sink that writes the listing to `out` as the walk tells it, holding no
// more than one member at a time and no note text at all: notes go out
// piece by piece. Each warning of damage (as catalogWarnings words them)
// goes to `warn` when the walk meets it, when `warn` is given. With
// `listed`, only the members it takes are listed, with their notes, and
// the totals are theirs; members keep their numbers in the archive.
// The JSON values of `extras` go into the JSON listing as they are.
std::unique_ptr<CatalogSink> listingWriter(ListingFormat format, std::ostream& out, const LocatedArchive& where,
                                           const std::string& file,
                                           std::function<void(const std::string&)> warn = {},
                                           MemberFilter listed = {}, ListingExtras extras = {});

// The listing of a catalog read whole.
std::string renderTable(const Catalog& catalog);
// With `warnings`, the JSON ends in them ("warnings": [text]), as the
// page's listing does, where there is no standard error to tell them on.
std::string renderJson(const Catalog& catalog, const LocatedArchive& where, const std::string& file,
                       const std::vector<std::string>* warnings = nullptr);

// Lines that tell of damage the run passed over: bytes skipped in front of
// a member, the end marker or a trailer record, a missing end marker, notes
// or paths that the program would never handle.
std::vector<std::string> catalogWarnings(const Catalog& catalog);

}  // namespace sfx::tool
