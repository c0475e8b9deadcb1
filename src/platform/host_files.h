// What the companion tool needs of the host's file system: look at an input,
// read it, walk a folder, write the output file. Paths are in the system's own
// form. Failures throw HostError with the path and the system's reason.
#pragma once

#include <cstddef>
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

// The content of the file at `path`, but never more than `limit` bytes and
// one: `bytes` holds limit + 1 bytes when the file holds more than `limit`,
// whatever size the system tells for it (a file may grow while it is read,
// and some files tell size 0). `modified` is the file's modification time,
// taken from the file opened.
struct FileContent {
  std::vector<std::uint8_t> bytes;
  std::time_t modified = 0;
};
FileContent readFileUpTo(const std::string& path, std::size_t limit);

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// over `path`, so that `path` is either left as it was or holds all of
// `bytes`. An executable file may be run by everyone, any other file read by
// everyone; both stay writable by their owner. The temporary file is removed
// on any failure.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable);

// A file written piece by piece under a temporary name in the folder of
// `path`, and put in place over `path` by commit(), with the modes of
// writeFileAtomically. Until then `path` stays as it was; an OutputFile
// destroyed without a commit that succeeded removes its temporary file.
class OutputFile {
 public:
  // Creates the temporary file; throws HostError when it cannot.
  OutputFile(const std::string& path, bool executable);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends `count` bytes. Throws HostError on a failed write.
  void write(const std::uint8_t* bytes, std::size_t count);
  // Sets the mode, writes the file through to the disk and renames it over
  // `path`. Throws HostError on failure (the temporary file is then removed
  // when the OutputFile goes).
  void commit();

 private:
  std::string path_;
  std::string temp_;
  std::intptr_t handle_ = -1;
  bool executable_;
  bool committed_ = false;
};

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

// The number of processors this process may run on (at least 1).
unsigned availableProcessors();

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
