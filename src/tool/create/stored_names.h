// The names under which the files and folders that create found are stored:
// their own names where those are 8.3 names, short names made for the rest
// when asked, each unique in its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/create/inputs.h"

namespace sfx::tool {

// Longest stored directory path: the self-extractor keeps it in 80 bytes with
// its NUL.
inline constexpr std::size_t kMaxStoredPath = 79;

struct NamedFile {
  std::size_t entry;       // its index in the walk's entries
  std::string storedPath;  // its folders, each followed by '\' ("SUB\DEEPER\"), or ""
  std::string memberName;  // in code page 437; of a file stored in pieces, the first piece's
  std::size_t pieces = 1;  // more than 1: stored as that many members, named by pieceName
  std::string pieceBase;   // with pieces: the base of their names ("BIGFILE")
};

// The name of piece k (from 1) of a file stored in pieces: the base, a dot
// and k in three digits ("BIGFILE.002"), so that the pieces sort in order
// beside each other.
std::string pieceName(const std::string& base, std::size_t k);

// How many members a file of `size` bytes takes in pieces of at most
// `pieceBytes`: 1 when it fits in one.
std::size_t piecesFor(std::uint64_t size, std::uint64_t pieceBytes);

// A file or folder stored under a name other than its own.
struct Renamed {
  std::string diskPath;    // as the walk reached it; a folder's ends in '/'
  std::string storedPath;  // its stored folders and name, in code page 437; a folder's ends in '\'
  bool made = true;        // a short name made, not its own name upper-cased
};

struct Naming {
  std::vector<NamedFile> files;  // the files of `entries`, in their order
  std::vector<Renamed> renamed;  // in the order of `entries`; a file in pieces once per piece
};

struct NamingOptions {
  bool shortNames = false;       // make short names rather than refuse names
  bool everyChange = false;      // `renamed` also lists names only upper-cased or turned into code page 437
  // A folder whose stored path would pass kMaxStoredPath is stored as its
  // parent: what it holds goes into the deepest stored folder that fits,
  // named among what that holds (the records of ours keep the real path).
  // Without, such a path goes into `problems`.
  bool foldDeepFolders = false;
  std::uint64_t pieceBytes = 0;  // a file larger than this is stored in pieces; 0 for never
};

// Names `entries`, each folder of them before what lies in it. In each
// folder, names are taken in walk order: first every name that is an 8.3
// name (upper-cased), then, with `shortNames`, a short name for each name
// that is not or that an earlier file took ("LONGNA~1.TXT", the lowest free
// number); two folders of one name in one place (from two folders given)
// become one. Without `shortNames`, a name that is not an 8.3 name and a
// name taken twice go into `problems`, as does a stored folder path of more
// than kMaxStoredPath characters (unless options.foldDeepFolders).
//
// A file stored in pieces (options.pieceBytes) gets no name of its own but
// one for each piece, made with the short names: its own base when its name
// is an 8.3 name, else a numbered one ("BIGFIL~1"), the first base whose
// every piece name is free in its folder.
Naming nameEntries(const std::vector<FoundEntry>& entries, const NamingOptions& options, Problems& problems);
Naming nameEntries(const std::vector<FoundEntry>& entries, bool shortNames, Problems& problems);

}  // namespace sfx::tool
