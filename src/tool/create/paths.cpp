/*
 * Walks a folder tree into a flat list of files, each with the folder names that lead to it, and
 * turns such names into the path stored in the archive. The walk itself checks no names; the 8.3
 * rule and the length limit apply only once a stored path is built.
 */
#include "tool/create/paths.h"

#include <algorithm>
#include <utility>

#include "platform/host_files.h"
#include "tool/errors.h"
#include "tool/create/names.h"

namespace sfx::tool {

std::string storedPathFor(const std::vector<std::string>& folders, const std::string& shownPath) {
  std::string stored;
  for (const std::string& folder : folders) {
    if (!isDosName(folder)) {
      throw UsageError("cannot store " + shownPath + ": its folder \"" + folder +
                       "\" is not an 8.3 name (1-8 characters, optionally a dot and 1-3 more; "
                       "letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~)");
    }
    stored += upperCased(folder) + "\\";
  }
  // The closing backslash counts too: {"sub", "Deeper"} makes 11 characters.
  if (stored.size() > kMaxStoredPath) {
    throw UsageError("cannot store " + shownPath + ": its folder path " + stored + " has " +
                     std::to_string(stored.size()) + " characters, more than the " +
                     std::to_string(kMaxStoredPath) + " a stored path can hold");
  }
  return stored;
}

std::vector<TreeFile> listFilesBelow(const std::string& dir) {
  struct Pending {
    std::string path;
    std::vector<std::string> folders;
  };
  std::vector<TreeFile> found;
  // Folders still to list, the next one at the back. A list of our own
  // rather than recursion, so that a deep tree cannot exhaust the stack.
  std::vector<Pending> pending{{dir, {}}};
  while (!pending.empty()) {
    // Moved out rather than referred to, since the pop ends the element's life.
    Pending here = std::move(pending.back());
    pending.pop_back();
    const FolderListing listing = listFolder(here.path);
    for (const std::string& name : listing.files) {
      found.push_back({joinPath(here.path, name), here.folders, name});
    }
    // Pushed in reverse because the back is taken first: of A and B, A is then listed with
    // everything below it before B.
    for (auto sub = listing.folders.rbegin(); sub != listing.folders.rend(); ++sub) {
      std::vector<std::string> folders = here.folders;
      folders.push_back(*sub);
      pending.push_back({joinPath(here.path, *sub), std::move(folders)});
    }
  }
  return found;
}

}  // namespace sfx::tool
