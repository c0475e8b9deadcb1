// The process on a POSIX system: its standard descriptors, its own file and
// its command tail.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "platform/host_options.h"
#include "platform/posix_signals.h"
#include "platform/posix_text.h"

namespace sfx {

namespace {

bool isDirectoryPath(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void prepareProcess() {
  // Filled in order, each open takes the lowest free number: the one that
  // was closed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  posix::setSignalAction(SIGXFSZ, SIG_IGN);
}

bool runningProgramPath(char* buffer, std::size_t capacity) {
  if (capacity == 0) return false;
  ssize_t n = ::readlink("/proc/self/exe", buffer, capacity - 1);
  if (n <= 0) return false;
  buffer[n] = '\0';
  return true;
}

bool runningCommandTail(int argc, char** argv, char* tail, std::size_t capacity) {
  return posix::joinArguments(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), isDirectoryPath, tail, capacity);
}

}  // namespace sfx
