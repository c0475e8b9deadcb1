#include "platform/host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_options.h"
#include "platform/posix_output.h"
#include "platform/posix_signals.h"
#include "platform/posix_text.h"

namespace sfx {

namespace {

// The least room a file is read into, for one that tells a size of 0.
constexpr std::size_t kLeastRoom = 4096;
// A new file's bytes are handed to the disk every this many as they are
// written.
constexpr std::uint64_t kWriteBehind = 1u << 20;

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw HostError(what + " " + path + ": " + std::strerror(err));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void writeAll(int fd, const std::uint8_t* p, std::size_t n, const std::string& path) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", path, errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

PathKind entryKind(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

PathKind pathKind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

std::uint64_t fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("cannot read", path, errno);
  return static_cast<std::uint64_t>(st.st_size);
}

std::time_t fileModificationTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("cannot read", path, errno);
  return st.st_mtime;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  Fd in;
  in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) fail("cannot open", path, errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(in.fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", path, errno);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

FileContent readFileUpTo(const std::string& path, std::size_t limit) { return readFileRange(path, 0, limit); }

FileContent readFileRange(const std::string& path, std::uint64_t offset, std::size_t limit) {
  Fd in;
  in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) fail("cannot open", path, errno);
  struct stat st;
  if (::fstat(in.fd, &st) != 0) fail("cannot read", path, errno);
  if (offset != 0 && ::lseek(in.fd, static_cast<off_t>(offset), SEEK_SET) < 0) fail("cannot read", path, errno);
  FileContent content;
  content.modified = st.st_mtime;
  content.mode = static_cast<std::uint16_t>(st.st_mode & 0777);
  // Room for what the size tells, and one byte more to see the end (the
  // room is zeroed before it is read into, so no more than that); a file
  // that holds more than it tells gets more room as it comes.
  const std::size_t most = limit + 1;
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  const std::size_t told = static_cast<std::size_t>(std::min<std::uint64_t>(size > offset ? size - offset : 0, most));
  std::vector<std::uint8_t>& bytes = content.bytes;
  bytes.resize(std::min(most, std::max<std::size_t>(told + 1, kLeastRoom)));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have == most) break;
      bytes.resize(std::min(most, have * 2));
    }
    const ssize_t n = ::read(in.fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", path, errno);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  // A file that told less than it held may have left much room unused.
  if (bytes.capacity() - have > have / 8 + 65536) bytes.shrink_to_fit();
  return content;
}

namespace {

// The new file being written, for a signal handler to remove its temporary
// name: a handler can reach nothing else, so this one pointer is
// process-wide, set only while a NewFile lives.
posix::OutputFile* volatile pendingFile = nullptr;

extern "C" void removeNewFileAndEnd(int signal) {
  if (posix::OutputFile* file = pendingFile) posix::FilePlacer::removeTemporary(*file);
  posix::endAsSignalled(signal);
}

}  // namespace

struct NewFile::State {
  std::string path;
  posix::FilePlacer placer;
  posix::OutputFile file;
  posix::EndingSignalHandler signals;
  std::uint64_t written = 0;  // bytes written so far
  std::uint64_t handed = 0;   // of them handed to the disk

  ~State() {
    if (file.open) placer.finish(file, false);
    if (file.folder >= 0) ::close(file.folder);
    if (pendingFile == &file) {
      signals.release();
      pendingFile = nullptr;
    }
  }
};

NewFile::NewFile(const std::string& path, bool executable) : state_(new State) {
  State& st = *state_;
  st.path = path;
  const PathKind standing = entryKind(path);
  if (standing != PathKind::Missing && standing != PathKind::Regular) {
    throw HostError("cannot write " + path + ": it is not a regular file");
  }
  const std::string name = baseName(path);
  if (name.empty() || name.size() >= sizeof st.file.name || name.find('/') != std::string::npos) {
    fail("cannot write", path, ENAMETOOLONG);
  }
  st.file.folder = ::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (st.file.folder < 0) fail("cannot create a file beside", path, errno);
  std::memcpy(st.file.name, name.c_str(), name.size() + 1);

  pendingFile = &st.file;
  st.signals.take(removeNewFileAndEnd);

  const mode_t mode = executable ? 0755 : 0644;
  if (st.placer.create(st.file, mode) != 0) fail("cannot create a file beside", path, errno);
  // The mode exactly, whatever the process's mask.
  if (::fchmod(st.file.fd, mode) != 0) fail("cannot set the mode of", path, errno);
}

NewFile::~NewFile() = default;

void NewFile::write(const std::uint8_t* bytes, std::size_t count) {
  State& st = *state_;
  writeAll(st.file.fd, bytes, count, st.path);
  st.written += count;
#ifdef __linux__
  // Their writing to the disk starts now, while the bytes behind them are
  // still being made, rather than all in commit's fsync. Only a request:
  // fsync tells of any failure.
  if (st.written - st.handed >= kWriteBehind) {
    ::sync_file_range(st.file.fd, static_cast<off_t>(st.handed), static_cast<off_t>(st.written - st.handed),
                      SYNC_FILE_RANGE_WRITE);
    st.handed = st.written;
  }
#endif
}

void NewFile::commit() {
  State& st = *state_;
  if (::fsync(st.file.fd) != 0) fail("cannot write", st.path, errno);
  if (st.placer.finish(st.file, true) != 0) fail("cannot write", st.path, errno);
}

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable) {
  NewFile file(path, executable);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

unsigned availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

FolderListing listFolder(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) fail("cannot list folder", dir, errno);
  FolderListing listing;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    errno = 0;
    if (name == "." || name == "..") continue;
    // lstat looks at the entry itself, never at what a link names.
    struct stat st;
    if (::lstat(joinPath(dir, name).c_str(), &st) != 0) {
      // Gone since it was listed: nothing to pack.
      errno = 0;
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      listing.files.push_back({name, static_cast<std::uint64_t>(st.st_size)});
    } else if (S_ISDIR(st.st_mode)) {
      listing.folders.push_back(name);
    } else if (S_ISLNK(st.st_mode)) {
      listing.links.push_back(name);
    } else {
      listing.others.push_back(name);
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) fail("cannot list folder", dir, err);
  std::sort(listing.files.begin(), listing.files.end());
  for (std::vector<std::string>* names : {&listing.folders, &listing.links, &listing.others}) {
    std::sort(names->begin(), names->end());
  }
  return listing;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string ownExecutablePath() {
  char buffer[4096];
  if (!runningProgramPath(buffer, sizeof buffer)) throw HostError("cannot find the running program's own file");
  return buffer;
}

bool localTimeOf(std::time_t t, std::tm& out) { return ::localtime_r(&t, &out) != nullptr; }

std::string refusedNameReason(const std::string&) { return {}; }

std::vector<std::string> programArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

const char* hostSystem() { return "linux"; }

}  // namespace sfx
