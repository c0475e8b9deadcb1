/*
 * Wraps POSIX calls so that a failure becomes an IoError naming the path and the system's reason;
 * pathKind alone turns a failed stat into an answer instead. Reading and writing loop until all
 * bytes have passed, starting a call again when a signal interrupts it. The atomic write builds on
 * dirName and baseName to place its temporary file, and the folder listing asks pathKind about
 * each entry.
 */
#include "tool/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool/errors.h"

namespace sfx::tool {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw IoError(what + " " + path + ": " + std::strerror(err));
}

// Owns a descriptor, so an exception thrown by fail still closes it; -1 means there is nothing to
// close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// write may take fewer bytes than asked: with 10 to write and 4 taken, p moves on by 4 and the
// loop offers the other 6.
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

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode) {
  // The temporary file shares the target's folder because rename cannot cross file systems; for
  // "out/a.exe" the pattern is "out/.a.exe.XXXXXX", whose X's mkstemp replaces in place.
  std::string temp = dirName(path) + "/." + baseName(path) + ".XXXXXX";
  Fd out;
  out.fd = ::mkstemp(temp.data());
  if (out.fd < 0) fail("cannot create a file beside", path, errno);
  try {
    writeAll(out.fd, bytes.data(), bytes.size(), path);
    // mkstemp creates the file for its owner alone, and fchmod, unlike open, is not subject to the
    // umask.
    if (::fchmod(out.fd, mode) != 0) fail("cannot set the mode of", path, errno);
    // The data is flushed before the rename, lest a crash leave the new name on a file whose
    // content never reached the disk.
    if (::fsync(out.fd) != 0) fail("cannot write", path, errno);
    int fd = out.fd;
    // Given up before the close, so that the destructor cannot close the same number again if
    // close reports an error.
    out.fd = -1;
    if (::close(fd) != 0) fail("cannot write", path, errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("cannot write", path, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

std::vector<std::string> listRegularFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) fail("cannot list folder", dir, errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && pathKind(dir + "/" + name) == PathKind::Regular) names.push_back(name);
    // readdir returns null both at the end and on an error, and only errno tells them apart; the
    // stat in pathKind may have set it.
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) fail("cannot list folder", dir, err);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ownExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) fail("cannot find", "/proc/self/exe", errno);
  // readlink writes no terminating NUL, so its count gives the length.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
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

}  // namespace sfx::tool
