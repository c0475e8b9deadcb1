#include "platform/posix_output.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/posix_signals.h"
#include "platform/posix_text.h"

namespace sfx::posix {

namespace {

// Holds back the signals that end the program, for as long as it lives: an
// interrupt that comes meanwhile is taken once the name on the disk and its
// record agree again.
class SignalHold {
 public:
  SignalHold() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &before_);
  }
  ~SignalHold() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t before_;
};

// True for a name a folder can hold as it is, that names something in it:
// not empty, not "." or "..", no '/', short enough.
bool isPlainName(const char* name, std::size_t length) {
  if (length == 0 || length >= kFileNameBytes) return false;
  if (length == 1 && name[0] == '.') return false;
  if (length == 2 && name[0] == '.' && name[1] == '.') return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (name[i] == '/' || name[i] == '\0') return false;
  }
  return true;
}

// A name from the archive as it goes on the disk: the plain format's names
// are code page 437, and a byte from 80h up ("\x9A" for U-umlaut) becomes
// the character it stands for, in UTF-8, as every name on this system is; a
// name from the records of ours is UTF-8 already. False when the result
// does not fit `out`.
bool diskNameOf(const char* name, std::size_t length, NameEncoding encoding, char (&out)[kFileNameBytes]) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    if (at + 4 > sizeof out) return false;
    if (byte >= 0x80 && encoding == NameEncoding::Cp437) {
      at += encodeCp437AsUtf8(byte, reinterpret_cast<std::uint8_t*>(out) + at);
    } else {
      out[at++] = static_cast<char>(byte);
    }
  }
  out[at] = '\0';
  return true;
}

// The error code for a failed step of the walk: a missing folder can be
// made; anything else that stands there, a link above all, is refused.
int walkError(int error) {
  if (error == ENOENT) return dos::kPathNotFound;
  if (error == ENOTDIR || error == ELOOP) return dos::kAccessDenied;
  return dosErrorFromErrno(error);
}

int createError(int error) { return error == ENOENT ? dos::kPathNotFound : dosErrorFromErrno(error); }

// Writes `value` in decimal at `out` and returns the end. (No formatted
// printing here: it would weigh more in the program than all of this.)
char* putDecimal(char* out, unsigned long value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// "/proc/self/fd/N": the name under which the system lets a file without
// one of its own be linked into a folder.
void selfDescriptorPath(char* out, int fd) {
  static constexpr char kPrefix[] = "/proc/self/fd/";
  std::memcpy(out, kPrefix, sizeof kPrefix - 1);
  *putDecimal(out + sizeof kPrefix - 1, static_cast<unsigned long>(fd)) = '\0';
}

// Renames `from` to `to` in `folder` only while nothing stands at `to`.
// Returns 0, or the error: EEXIST when something does.
int renameWithoutReplacing(int folder, const char* from, const char* to) {
#ifdef SYS_renameat2
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, folder, from, folder, to, kNoReplace) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // A file system that cannot: a second name, which only a free name
  // takes, and then the first one goes.
  if (::linkat(folder, from, folder, to, 0) == 0) {
    ::unlinkat(folder, from, 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // Nor that: a look, then the rename.
  struct stat st;
  if (::fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

void closeFolder(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

FilePlacer::FilePlacer() : pid_(static_cast<unsigned long>(::getpid())) {}

OutputFiles::~OutputFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (files_[i].open) finish(i, false);
  }
  closeFolder(folder_);
}

int OutputFiles::enter(const MemberPath& path, int& folder, char (&name)[kFileNameBytes]) {
  const char* destination = path.destination.text();
  const char* below = path.below.text();
  const char* last = std::strrchr(below, '\\');
  const std::size_t folderLength = last ? static_cast<std::size_t>(last - below) : 0;
  const char* own = last ? last + 1 : below;
  // A name that does not fit is one no folder can hold: refused as such.
  const NameEncoding encoding = path.below.encoding();
  if (!diskNameOf(own, std::strlen(own), encoding, name)) name[0] = '\0';
  if (folder_ >= 0 && std::strcmp(destination_, destination) == 0 && belowEncoding_ == encoding &&
      std::strlen(below_) == folderLength && std::memcmp(below_, below, folderLength) == 0) {
    folder = folder_;
    return dos::kOk;
  }
  const std::size_t destinationLength = std::strlen(destination);
  if (destinationLength >= sizeof destination_ || folderLength >= sizeof below_) return dos::kPathNotFound;
  forgetFolder();

  // The destination is followed wherever it leads; below it, each folder
  // is entered only as a real folder.
  int fd = ::open(destination[0] != '\0' ? destination : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return walkError(errno);
  for (std::size_t i = 0; i < folderLength;) {
    std::size_t end = i;
    while (end < folderLength && below[end] != '\\') ++end;
    char component[kFileNameBytes];
    if (!isPlainName(below + i, end - i) || !diskNameOf(below + i, end - i, encoding, component)) {
      ::close(fd);
      return dos::kAccessDenied;
    }
    const int next = ::openat(fd, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(fd);
    if (next < 0) return walkError(error);
    fd = next;
    i = end + 1;
  }
  std::memcpy(destination_, destination, destinationLength + 1);
  std::memcpy(below_, below, folderLength);
  below_[folderLength] = '\0';
  belowEncoding_ = encoding;
  folder_ = fd;
  placer_.folderChanged();
  folder = fd;
  return dos::kOk;
}

void OutputFiles::forgetFolder() {
  looked_ = false;
  if (folder_ < 0) return;
  // A file still being written there keeps the folder open for itself.
  bool kept = false;
  for (OutputFile& file : files_) {
    if (!file.open || file.ownsFolder || file.folder != folder_) continue;
    if (!kept) {
      kept = true;
    } else {
      file.folder = ::fcntl(folder_, F_DUPFD_CLOEXEC, 0);
    }
    file.ownsFolder = true;
  }
  if (!kept) ::close(folder_);
  folder_ = -1;
}

int OutputFiles::look(int folder, const char* name, unsigned& mode) {
  if (looked_ && folder == folder_ && std::strcmp(lookedName_, name) == 0) {
    mode = lookedMode_;
    return lookedError_;
  }
  struct stat st;
  const int error = ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  // Only a name that fits whole is remembered: a cut one could answer for
  // another name.
  const std::size_t length = std::strlen(name);
  looked_ = folder == folder_ && length < sizeof lookedName_;
  if (looked_) std::memcpy(lookedName_, name, length + 1);
  lookedError_ = error;
  lookedMode_ = error == 0 ? static_cast<unsigned>(st.st_mode) : 0;
  mode = lookedMode_;
  return error;
}

bool OutputFiles::exists(const MemberPath& path) {
  int folder = -1;
  char name[kFileNameBytes];
  if (enter(path, folder, name) != dos::kOk || !isPlainName(name, std::strlen(name))) return false;
  unsigned mode = 0;
  return look(folder, name, mode) == 0 && !S_ISDIR(mode);
}

int OutputFiles::create(const MemberPath& path, int slot) {
  OutputFile& file = files_[slot];
  int folder = -1;
  char name[kFileNameBytes];
  const int code = enter(path, folder, name);
  if (code != dos::kOk) return code;
  const std::size_t length = std::strlen(name);
  if (!isPlainName(name, length)) return dos::kAccessDenied;

  // The target must be something the user may replace: not a folder, and
  // not a file without write permission (refused even where the system
  // would let its owner replace it). A link is replaced itself; what it
  // points to is never touched.
  unsigned mode = 0;
  const int error = look(folder, name, mode);
  looked_ = false;
  if (error == 0) {
    if (S_ISDIR(mode)) return dos::kAccessDenied;
    if (S_ISREG(mode) && ((mode & 0222) == 0 || ::faccessat(folder, name, W_OK, 0) != 0)) {
      return dos::kAccessDenied;
    }
  } else if (error != ENOENT) {
    return dosErrorFromErrno(error);
  }

  file = OutputFile{};
  file.folder = folder;
  file.replaces = error == 0;
  std::memcpy(file.name, name, length + 1);
  return placer_.create(file);
}

int FilePlacer::create(OutputFile& file, unsigned mode) {
  if (procChecked_ < 0) procChecked_ = ::access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
  return unnamed_ && procChecked_ == 1 && !unnamedRefused_ ? createUnnamed(file, mode) : createNamed(file, mode);
}

int FilePlacer::createUnnamed(OutputFile& file, unsigned mode) {
#ifdef O_TMPFILE
  const int fd = ::openat(file.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd >= 0) {
    file.fd = fd;
    file.open = true;
    return dos::kOk;
  }
  // A file system that cannot: a name it is, for this folder.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return createError(errno);
  unnamedRefused_ = true;
#endif
  return createNamed(file, mode);
}

void FilePlacer::nextTemporaryName(OutputFile& file) {
  // NAME.PID-COUNTER.partial; a suffix takes 40 bytes at most, and a name
  // too long to take it gives way to the suffix alone.
  constexpr std::size_t kSuffixBytes = 41;
  const std::size_t length = std::strlen(file.name);
  char* out = file.temporary;
  if (length + kSuffixBytes <= sizeof file.temporary) {
    std::memcpy(out, file.name, length);
    out += length;
  }
  *out++ = '.';
  out = putDecimal(out, pid_);
  *out++ = '-';
  out = putDecimal(out, counter_++);
  std::memcpy(out, ".partial", sizeof ".partial");
}

int FilePlacer::createNamed(OutputFile& file, unsigned mode) {
  // Made and recorded with the signals held, so that an interrupt finds it
  // recorded as soon as it is on the disk.
  SignalHold hold;
  for (int attempt = 0; attempt < 100; ++attempt) {
    nextTemporaryName(file);
    const int fd =
        ::openat(file.folder, file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      file.fd = fd;
      file.open = true;
      return dos::kOk;
    }
    const int error = errno;
    if (error != EEXIST) {
      file.temporary[0] = '\0';
      return createError(error);
    }
  }
  file.temporary[0] = '\0';
  return dos::kAccessDenied;
}

int OutputFiles::finish(int slot, bool keep) {
  OutputFile& file = files_[slot];
  if (!file.open) return dos::kGeneralFailure;
  // What stands at the name is about to change.
  looked_ = false;
  const int code = placer_.finish(file, keep);
  if (code != dos::kFileExists) release(file);
  return code;
}

int OutputFiles::replace(int slot) {
  OutputFile& file = files_[slot];
  if (!file.open) return dos::kGeneralFailure;
  looked_ = false;
  const int code = placer_.replace(file);
  release(file);
  return code;
}

int writeAll(int fd, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  while (written < count) {
    const ssize_t n = ::write(fd, bytes + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A full disk shows as a short count, as the logic expects of it.
      if (errno == ENOSPC || errno == EDQUOT) return dos::kOk;
      const int code = dosErrorFromErrno(errno);
      return code == dos::kGeneralFailure ? dos::kWriteFault : code;
    }
    if (n == 0) break;
    written += static_cast<std::uint32_t>(n);
  }
  return dos::kOk;
}

int OutputFiles::placeWhole(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count, unsigned mode,
                            bool stamped, std::int64_t seconds, WholeOutputStep& failed) {
  failed = WholeOutputStep::Create;
  int folder = -1;
  char name[kFileNameBytes];
  const int code = enter(path, folder, name);
  if (code != dos::kOk) return code;
  if (!isPlainName(name, std::strlen(name))) return dos::kAccessDenied;
  looked_ = false;
  // Made under its name only where none stands (a link there is not
  // followed: it counts as taken), and written, stamped and closed with
  // the signals held, so that an interrupt comes once the file is whole or
  // gone: the name holds a part of it only for the instant of this call.
  SignalHold hold;
  const int fd =
      ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errno == EEXIST ? dos::kFileExists : createError(errno);
  failed = WholeOutputStep::Write;
  std::uint32_t written = 0;
  int result = writeAll(fd, bytes, count, written);
  if (result == dos::kOk && written < count) result = dos::kWriteFault;
  if (result == dos::kOk && stamped) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<std::time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::futimens(fd, times);
  }
  if (result == dos::kOk) {
    failed = WholeOutputStep::Close;
    if (::close(fd) != 0) result = dos::kWriteFault;
  } else {
    ::close(fd);
  }
  if (result != dos::kOk) ::unlinkat(folder, name, 0);
  return result;
}

int FilePlacer::finish(OutputFile& file, bool keep) {
  int code = dos::kOk;
  if (!keep) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (file.temporary[0] != '\0') ::unlinkat(file.folder, file.temporary, 0);
    file.temporary[0] = '\0';
  } else if (file.temporary[0] != '\0') {
    code = file.replaces ? placeNamed(file) : placeNamedAtFreeName(file);
  } else {
    code = placeUnnamed(file);
  }
  // A name that appeared in the meantime leaves the file as it is, for the
  // caller to decide.
  if (code != dos::kFileExists) file.open = false;
  return code;
}

int FilePlacer::replace(OutputFile& file) {
  file.replaces = true;
  return finish(file, true);
}

void OutputFiles::release(OutputFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (file.ownsFolder) ::close(file.folder);
  file.folder = -1;
  file.ownsFolder = false;
  file.open = false;
}

int FilePlacer::placeNamed(OutputFile& file) {
  // Renamed and cleared with the signals held, so that an interrupt never
  // finds the record naming a file that is already in place.
  SignalHold hold;
  return renameIntoPlace(file);
}

int FilePlacer::placeNamedAtFreeName(OutputFile& file) {
  // As placeNamed, but the name is taken only while nothing stands there;
  // a file that finds one keeps its temporary name, and its record.
  SignalHold hold;
  int code = closeBeforePlacing(file);
  if (code == dos::kOk) {
    const int error = renameWithoutReplacing(file.folder, file.temporary, file.name);
    if (error == EEXIST) return dos::kFileExists;
    if (error != 0) code = dosErrorFromErrno(error);
  }
  if (code != dos::kOk) ::unlinkat(file.folder, file.temporary, 0);
  file.temporary[0] = '\0';
  return code;
}

int FilePlacer::closeBeforePlacing(OutputFile& file) {
  // A write that the system reports only at the close keeps the file from
  // its place. (Closed already when an earlier placement found its name
  // taken.)
  if (file.fd < 0) return dos::kOk;
  const int closed = ::close(file.fd);
  file.fd = -1;
  return closed == 0 ? dos::kOk : dos::kWriteFault;
}

int FilePlacer::renameIntoPlace(OutputFile& file) {
  int code = closeBeforePlacing(file);
  if (code == dos::kOk && ::renameat(file.folder, file.temporary, file.folder, file.name) != 0) {
    code = dosErrorFromErrno(errno);
  }
  if (code != dos::kOk) ::unlinkat(file.folder, file.temporary, 0);
  file.temporary[0] = '\0';
  return code;
}

int FilePlacer::linkUnder(OutputFile& file, const char* name) {
  char self[48];
  selfDescriptorPath(self, file.fd);
  return ::linkat(AT_FDCWD, self, file.folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int FilePlacer::placeUnnamed(OutputFile& file) {
  // Where nothing stands at the name yet, the file simply gets it.
  const int error = linkUnder(file, file.name);
  if (error == 0) {
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed == 0) return dos::kOk;
    ::unlinkat(file.folder, file.name, 0);
    return dos::kWriteFault;
  }
  if (error != EEXIST) return dosErrorFromErrno(error);
  // A name that has appeared where there was none is not replaced without
  // a word.
  if (!file.replaces) return dos::kFileExists;
  return placeUnnamedOver(file);
}

int FilePlacer::placeUnnamedOver(OutputFile& file) {
  // Something stands there (a file, a link): the new file takes its place in
  // one rename, under a temporary name for the moment in between. No call
  // gives a file without a name the place of another, so that moment cannot
  // be closed; the signals are held from the link to the rename, and only a
  // kill that cannot be caught, right then, leaves the temporary name.
  SignalHold hold;
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    nextTemporaryName(file);
    error = linkUnder(file, file.temporary);
    if (error != EEXIST) break;
  }
  if (error != 0) {
    file.temporary[0] = '\0';
    return dosErrorFromErrno(error);
  }
  return renameIntoPlace(file);
}

void OutputFiles::makeFolder(const MemberPath& path) {
  looked_ = false;
  if (path.below.text()[0] == '\0') {
    char folder[sizeof destination_];
    const std::size_t length = std::strlen(path.destination.text());
    if (length == 0 || length >= sizeof folder) return;
    std::memcpy(folder, path.destination.text(), length + 1);
    for (char* p = folder + 1; *p != '\0'; ++p) {
      if (*p != '/') continue;
      *p = '\0';
      ::mkdir(folder, 0777);
      *p = '/';
    }
    ::mkdir(folder, 0777);
    return;
  }
  int folder = -1;
  char name[kFileNameBytes];
  if (enter(path, folder, name) != dos::kOk || !isPlainName(name, std::strlen(name))) return;
  ::mkdirat(folder, name, 0777);
}

void FilePlacer::removeTemporary(const OutputFile& file) {
  if (file.temporary[0] != '\0' && file.folder >= 0) ::unlinkat(file.folder, file.temporary, 0);
}

void OutputFiles::removeTemporaries() const {
  for (const OutputFile& file : files_) FilePlacer::removeTemporary(file);
}

}  // namespace sfx::posix
