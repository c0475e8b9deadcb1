/*
 * Guards the files that are about to be written. checkOutputReplaceable judges an existing file by
 * trying to locate an archive in it, and sameFile compares two paths by the identity the system
 * gives them, falling back to folder and name when neither has one. Both path functions split at
 * the same separators through splitFolder.
 */
#include "tool/cli/output_check.h"

#include <cstring>
#include <optional>

#include "platform/host_files.h"
#include "platform/host_platform.h"
#include "tool/errors.h"
#include "tool/inspect/input_file.h"

namespace sfx::tool {

namespace {

// The folder that holds `path` and the name in it, split at the last
// separator ('\' too on Windows).
void splitFolder(const std::string& path, std::string& folder, std::string& name) {
  const bool backslash = std::strcmp(hostSystem(), "windows") == 0;
  std::size_t at = std::string::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' || (backslash && path[i] == '\\')) at = i;
  }
  if (at == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    // A separator at position 0 is itself the folder: "/a" gives "/" and "a", while "dir/a" gives
    // "dir" and "a".
    folder = at == 0 ? path.substr(0, 1) : path.substr(0, at);
    name = path.substr(at + 1);
  }
}

}  // namespace

void checkOutputReplaceable(const std::string& out, bool force) {
  if (force || pathKind(out) != PathKind::Regular || fileSize(out) == 0) return;
  HostOptions options;
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  HostPlatform host(options);
  try {
    // Only whether this throws matters; the place it finds is dropped.
    locateArchive(host, out);
  } catch (const UsageError&) {
    throw UsageError("cannot write " + out +
                     ": it exists and is not a self-extracting file or an archive; nothing written (-f replaces it)");
  } catch (const IoError&) {
    throw UsageError("cannot write " + out +
                     ": it exists and cannot be read, to tell whether it is a self-extracting file; nothing written "
                     "(-f replaces it)");
  }
}

std::string folderOf(const std::string& path) {
  std::string folder, name;
  splitFolder(path, folder, name);
  return folder;
}

bool sameFile(const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = fileIdentity(a);
  const std::optional<FileIdentity> second = fileIdentity(b);
  // If just one path has an identity, an empty optional is compared with a full one, which gives
  // false.
  if (first || second) return first == second;
  std::string folderA, nameA, folderB, nameB;
  splitFolder(a, folderA, nameA);
  splitFolder(b, folderB, nameB);
  if (nameA != nameB) return false;
  const std::optional<FileIdentity> inA = fileIdentity(folderA);
  // Folders are compared by identity, so "a" and "./a" match; a missing folder leaves only the
  // text to compare.
  return inA ? inA == fileIdentity(folderB) : folderA == folderB;
}

}  // namespace sfx::tool
