/*
 * Reads a line from the controlling terminal without echoing it, and stores bytes in a file
 * created for its owner alone. Once a descriptor is open, both jobs keep the first errno in a
 * local, undo the terminal mode or temporary name, and only then throw HostError. The two share no
 * state.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <cstring>

#include "platform/host_files.h"
#include "platform/host_secrets.h"

namespace sfx {

// False means no terminal could be opened; a failed read throws instead. End of input closes the
// line as '\n' does, so true can come with an empty line.
bool readHiddenLine(const std::string& prompt, std::string& line) {
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return false;
  termios before{};
  const bool echoOff = ::tcgetattr(tty, &before) == 0;
  if (echoOff) {
    termios quiet = before;
    // ECHONL would show the newline even without ECHO.
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  [[maybe_unused]] ssize_t shown = ::write(tty, prompt.data(), prompt.size());
  line.clear();
  int error = 0;
  for (;;) {
    char c;
    const ssize_t got = ::read(tty, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0 || c == '\n') break;
    line += c;
  }
  if (echoOff) ::tcsetattr(tty, TCSAFLUSH, &before);
  shown = ::write(tty, "\n", 1);
  ::close(tty);
  if (error != 0) throw HostError(std::string("cannot read from the terminal: ") + std::strerror(error));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void writePrivateFile(const std::string& path, const std::string& bytes, bool replace) {
  // Written beside `path` under a name of its own, then renamed into place,
  // so that a failure leaves `path` as it was.
  const std::string temporary = path + ".partial";
  // O_EXCL refuses a temporary name already in use, so an existing file is neither overwritten nor
  // removed.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw HostError("cannot create " + temporary + ": " + std::strerror(errno));
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else done += static_cast<std::size_t>(n);
  }
  // Synced before `path` names the file, so the name does not precede its contents on disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    if (replace) {
      if (::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    } else if (::link(temporary.c_str(), path.c_str()) != 0) {
      // link, not rename: a file that appeared at `path` meanwhile stays.
      error = errno;
    }
  }
  // After link, the temporary is a second name for the finished file; after a successful rename it
  // is already gone.
  if (!replace || error != 0) ::unlink(temporary.c_str());
  if (error != 0) throw HostError("cannot write " + path + ": " + std::strerror(error));
}

std::time_t currentTime() { return std::time(nullptr); }

}  // namespace sfx
