// create --paths: walking a folder tree and turning each file's folders into
// the directory path stored for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "control/run_state.h"

namespace sfx::tool {

// Longest stored directory path: the self-extractor keeps it in 80 bytes with
// its NUL.
inline constexpr std::size_t kMaxStoredPath = kStoredPathBytes - 1;

// The stored form of the folders `folders` (outermost first) that lead from
// the folder given on the command line to a file: each folder's name
// upper-cased, each followed by "\" ({"sub", "Deeper"} -> "SUB\DEEPER\"), or
// "" when `folders` is empty. Throws UsageError naming `shownPath` (the file
// being stored) when a folder's name is not an 8.3 name or when the whole
// would be longer than kMaxStoredPath characters.
std::string storedPathFor(const std::vector<std::string>& folders, const std::string& shownPath);

// A regular file found below a folder.
struct TreeFile {
  std::string path;                  // the folder given, "/", the folders, "/", the name
  std::vector<std::string> folders;  // the folders between the folder given and the file
  std::string name;                  // the file's own name
};

// Every regular file below folder `dir`, at any depth. Within each folder its
// files come first, sorted by byte value, then the files of each of its
// subfolders in turn, the subfolders also sorted by byte value; the files of
// one folder therefore stay together. Symbolic links to files are followed;
// symbolic links to folders are not (they could lead round in a circle) and
// are left out, as are other kinds of entry. Throws IoError naming the folder
// when one cannot be listed.
std::vector<TreeFile> listFilesBelow(const std::string& dir);

}  // namespace sfx::tool
