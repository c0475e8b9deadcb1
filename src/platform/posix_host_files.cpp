#include "platform/host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_options.h"

namespace sfx {

namespace {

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

FileContent readFileUpTo(const std::string& path, std::size_t limit) {
  Fd in;
  in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) fail("cannot open", path, errno);
  struct stat st;
  if (::fstat(in.fd, &st) != 0) fail("cannot read", path, errno);
  FileContent content;
  content.modified = st.st_mtime;
  // Room for what the size tells, and one byte more to see the end; a file
  // that holds more than it tells gets more room as it comes.
  const std::size_t most = limit + 1;
  const std::size_t told = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  std::vector<std::uint8_t>& bytes = content.bytes;
  bytes.resize(std::min(most, std::max<std::size_t>(told + 1, 65536)));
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

OutputFile::OutputFile(const std::string& path, bool executable) : path_(path), executable_(executable) {
  temp_ = dirName(path) + "/." + baseName(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp_.data());
  if (fd < 0) fail("cannot create a file beside", path, errno);
  handle_ = fd;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (!committed_) ::unlink(temp_.c_str());
}

void OutputFile::write(const std::uint8_t* bytes, std::size_t count) {
  writeAll(static_cast<int>(handle_), bytes, count, path_);
}

void OutputFile::commit() {
  const int fd = static_cast<int>(handle_);
  if (::fchmod(fd, executable_ ? 0755 : 0644) != 0) fail("cannot set the mode of", path_, errno);
  if (::fsync(fd) != 0) fail("cannot write", path_, errno);
  handle_ = -1;
  if (::close(fd) != 0) fail("cannot write", path_, errno);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) fail("cannot write", path_, errno);
  committed_ = true;
}

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable) {
  OutputFile out(path, executable);
  out.write(bytes.data(), bytes.size());
  out.commit();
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
      listing.files.push_back(name);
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
  for (std::vector<std::string>* names : {&listing.files, &listing.folders, &listing.links, &listing.others}) {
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

std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string dirName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace sfx
