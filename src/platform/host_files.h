// What the companion tool needs of the host's file system: look at an input,
// read it, walk a folder, write the output file. Paths are in the system's own
// form. Failures throw HostError with the path and the system's reason.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sfx {

struct HostError : std::runtime_error {
  explicit HostError(const std::string& what) : std::runtime_error(what) {}
};

enum class PathKind { Missing, Regular, Directory, Other };

// What `path` is, following symbolic links.
PathKind pathKind(const std::string& path);

// The size in bytes of the file at `path`.
std::uint64_t fileSize(const std::string& path);

// The modification time of the file at `path`.
std::time_t fileModificationTime(const std::string& path);

// The whole content of the file at `path`.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// over `path`, so that `path` is either left as it was or holds all of
// `bytes`. An executable file may be run by everyone, any other file read by
// everyone; both stay writable by their owner. The temporary file is removed
// on any failure.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable);

// The entries of one folder by kind, each list sorted by byte value. A
// symbolic link is listed as a link, whatever it points to.
struct FolderListing {
  std::vector<std::string> files;    // regular files
  std::vector<std::string> folders;  // folders
  std::vector<std::string> links;    // symbolic links
  std::vector<std::string> others;   // devices, pipes, sockets
};
FolderListing listFolder(const std::string& dir);

// What tells one file from every other on the system: two paths name the
// same file exactly when their identities are equal.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, following symbolic links; nothing when
// it does not exist.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// True when standard error goes to a terminal, where progress can be shown.
bool standardErrorIsTerminal();

// The full path of the running program.
std::string ownExecutablePath();

// `dir` and `name` joined by the system's separator.
std::string joinPath(const std::string& dir, const std::string& name);

// The last component of `path` ("a/b/c.exe" -> "c.exe").
std::string baseName(const std::string& path);

// Everything before the last component, or "." when there is none.
std::string dirName(const std::string& path);

}  // namespace sfx
