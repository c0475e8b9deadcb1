// What the companion tool needs of the host: its arguments, and of the file
// system: look at an input, read it, walk a folder, write the output file.
// Paths are in the system's own form, the form the run's platform takes
// them in too. Failures throw HostError with the path and the system's
// reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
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

// What stands at `path` itself: a symbolic link is Other, whatever it
// points to.
PathKind entryKind(const std::string& path);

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
// taken from the file opened, and `mode` its POSIX permission bits (0 to
// 0777) where the system keeps them.
struct FileContent {
  std::vector<std::uint8_t> bytes;
  std::time_t modified = 0;
  std::optional<std::uint16_t> mode;
};
FileContent readFileUpTo(const std::string& path, std::size_t limit);

// The same from byte `offset` of the file on: at most limit + 1 of the bytes
// behind it, none when the file ends before it.
FileContent readFileRange(const std::string& path, std::uint64_t offset, std::size_t limit);

// A file that takes the place of `path` only once it is written in full.
// The bytes go to a new file in the folder of `path`, one without a name
// where the system allows it; commit puts it in place of `path` in one step.
// Until then `path` stays as it was, and a file that is never committed
// leaves nothing behind, whatever ends it: an error, the end of the program,
// an interrupt or termination (the signals that end the program remove it
// on their way while it is being written). An executable file may be run by
// everyone, any other file read by everyone; both stay writable by their
// owner. At most one at a time.
class NewFile {
 public:
  // Starts the file. `path` may be missing or a regular file; anything else
  // that stands there (a folder, a link, a device) is refused. Throws
  // HostError.
  NewFile(const std::string& path, bool executable);
  // Without a commit, the file goes and `path` stays as it was.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Appends `count` bytes. Throws HostError.
  void write(const std::uint8_t* bytes, std::size_t count);
  // Puts the file in place of `path`. Throws HostError when it cannot; the
  // file is gone then and `path` as it was.
  void commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `bytes` as the new content of `path`, through a NewFile: `path` is either
// left as it was or holds all of `bytes`.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable);

// A regular file of a folder's listing, with the size the listing found.
struct ListedFile {
  std::string name;
  std::uint64_t size = 0;
  bool operator<(const ListedFile& other) const { return name < other.name; }
};

// The entries of one folder by kind, each list sorted by byte value. A
// symbolic link is listed as a link, whatever it points to.
struct FolderListing {
  std::vector<ListedFile> files;     // regular files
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

// `t` broken down in local time into `out`. False when the system cannot
// break it down.
bool localTimeOf(std::time_t t, std::tm& out);

// Why this system would not store a member's file at `below`, the member's
// path below its destination as the archive gives it (code page 437, '\'
// between its parts), in a few words for people: on Windows a name it keeps
// for a device, one whose last dot or blank it would drop, a stream or a
// character no name may hold. Empty when nothing in the names stands in the
// way, as always on Linux.
std::string refusedNameReason(const std::string& below);

// The arguments the program was started with, behind its own name, from
// `argc` and `argv` as main was given them or, where the system keeps the
// command line as one text, from there; paths among them in the form the
// other services take. Also readies the standard streams to carry bytes as
// they are. Called once, first.
std::vector<std::string> programArguments(int argc, char** argv);

// The system this program runs on, as sfxtool names targets: "linux" or
// "windows".
const char* hostSystem();

// `dir` and `name` joined by the system's separator (none when `dir`
// already ends in one).
std::string joinPath(const std::string& dir, const std::string& name);

// The last component of `path` ("a/b/c.exe" -> "c.exe").
std::string baseName(const std::string& path);

// Everything before the last component, or "." when there is none.
std::string dirName(const std::string& path);

}  // namespace sfx
