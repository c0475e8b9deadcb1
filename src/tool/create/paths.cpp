#include "tool/create/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tool/errors.h"
#include "tool/create/names.h"

namespace sfx::tool {

namespace fs = std::filesystem;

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
  if (stored.size() > kMaxStoredPath) {
    throw UsageError("cannot store " + shownPath + ": its folder path " + stored + " has " +
                     std::to_string(stored.size()) + " characters, more than the " +
                     std::to_string(kMaxStoredPath) + " a stored path can hold");
  }
  return stored;
}

namespace {

struct Listing {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

[[noreturn]] void failListing(const std::string& dir, const std::error_code& ec) {
  throw IoError("cannot list folder " + dir + ": " + ec.message());
}

// The regular files and the real subfolders of `dir`, each sorted by name.
Listing listFolder(const std::string& dir) {
  Listing listing;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) failListing(dir, ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) failListing(dir, ec);
    const std::string name = it->path().filename().string();
    std::error_code kindEc;
    // is_regular_file follows a link; is_symlink looks at the entry itself.
    if (it->is_regular_file(kindEc)) {
      listing.files.push_back(name);
    } else if (!it->is_symlink(kindEc) && it->is_directory(kindEc)) {
      listing.folders.push_back(name);
    }
  }
  if (ec) failListing(dir, ec);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.folders.begin(), listing.folders.end());
  return listing;
}

}  // namespace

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
    Pending here = std::move(pending.back());
    pending.pop_back();
    Listing listing = listFolder(here.path);
    for (const std::string& name : listing.files) {
      found.push_back({here.path + "/" + name, here.folders, name});
    }
    for (auto sub = listing.folders.rbegin(); sub != listing.folders.rend(); ++sub) {
      std::vector<std::string> folders = here.folders;
      folders.push_back(*sub);
      pending.push_back({here.path + "/" + *sub, std::move(folders)});
    }
  }
  return found;
}

}  // namespace sfx::tool
