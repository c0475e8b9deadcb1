// The names under which the files and folders that create found are stored:
// their own names where those are 8.3 names, short names made for the rest
// when asked, each unique in its folder.
#pragma once

#include <cstddef>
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
  std::string memberName;  // in code page 437
};

// A file or folder stored under a name of its own that is more than its
// name upper-cased.
struct Renamed {
  std::string diskPath;    // as the walk reached it; a folder's ends in '/'
  std::string storedPath;  // its stored folders and name, in code page 437; a folder's ends in '\'
};

struct Naming {
  std::vector<NamedFile> files;  // the files of `entries`, in their order
  std::vector<Renamed> renamed;  // in the order of `entries`
};

// Names `entries`, each folder of them before what lies in it. In each
// folder, names are taken in walk order: first every name that is an 8.3
// name (upper-cased), then, with `shortNames`, a short name for each name
// that is not or that an earlier file took ("LONGNA~1.TXT", the lowest free
// number); two folders of one name in one place (from two folders given)
// become one. Without `shortNames`, a name that is not an 8.3 name and a
// name taken twice go into `problems`, as does a stored folder path of more
// than kMaxStoredPath characters.
Naming nameEntries(const std::vector<FoundEntry>& entries, bool shortNames, Problems& problems);

}  // namespace sfx::tool
