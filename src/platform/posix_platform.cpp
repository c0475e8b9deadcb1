#include "platform/posix_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/dos_date_time.h"
#include "platform/paragraph_blocks.h"
#include "platform/posix_output.h"
#include "platform/posix_signals.h"
#include "platform/posix_text.h"
#include "platform/read_ahead.h"
#include "platform/terminal_filter.h"

namespace sfx {

namespace {

constexpr int kMaxHandles = 8;
constexpr std::size_t kConsoleBufferBytes = 4096;

// Appends `text` at `length` of `out`, with each '\' turned into '/' when
// `logic`. False when it does not fit.
bool append(const char* text, bool logic, char* out, std::size_t& length, std::size_t capacity) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (length + 1 >= capacity) return false;
    out[length++] = logic && *p == '\\' ? '/' : *p;
  }
  out[length] = '\0';
  return true;
}

}  // namespace

struct PosixPlatform::State {
  struct Slot {
    bool used = false;
    bool output = false;
    int fd = -1;
    ReadAhead reading;
    // An output file's moment, stamped once as it is finished: the packed
    // date and time, then the moment to the second that the records may
    // give, cost one system call, not two.
    bool stampPending = false;
    std::time_t stamp = 0;
  };

  PosixPlatformOptions options;
  Slot slots[kMaxHandles];
  std::uint8_t console[kConsoleBufferBytes];
  std::size_t consoleLength = 0;
  bool translateConsole = false;
  // On a terminal, only text and colour sequences reach it.
  bool filterConsole = false;
  bool consoleIsTerminal = false;
  TerminalFilter filter{false};
  // While a key is read, the terminal's own settings, for an interrupt to
  // put back before the process ends.
  struct termios terminalSaved {};
  int terminalFd = -1;
  volatile sig_atomic_t terminalChanged = 0;
  ParagraphBlocks memory;
  // The files of the handles that are output files, by handle number.
  posix::OutputFiles outputs;
  // The ending signals, when this platform takes them.
  posix::EndingSignalHandler signals;

  Slot* slot(Handle handle) {
    if (handle < 0 || handle >= kMaxHandles || !slots[handle].used) return nullptr;
    return &slots[handle];
  }

  Handle freeSlot() const {
    for (int i = 0; i < kMaxHandles; ++i) {
      if (!slots[i].used) return i;
    }
    return kNoHandle;
  }

  // One byte into the console buffer, in the terminal's encoding.
  void putConsole(std::uint8_t byte);

  void sendConsole(const std::uint8_t* bytes, std::size_t length) {
    if (options.consoleOut < 0) return;
    while (length > 0) {
      ssize_t n = ::write(options.consoleOut, bytes, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a console that cannot take output loses it
      bytes += n;
      length -= static_cast<std::size_t>(n);
    }
  }
};

namespace {

// The platform whose output files an interrupt must remove. A signal
// handler can reach nothing else, so this one pointer is process-wide; it is
// set only by the platform that takes the signals, for its lifetime.
PosixPlatform::State* volatile signalState = nullptr;

extern "C" void removeOutputsAndEnd(int signal) {
  if (PosixPlatform::State* state = signalState) {
    state->outputs.removeTemporaries();
    if (state->terminalChanged) ::tcsetattr(state->terminalFd, TCSANOW, &state->terminalSaved);
  }
  posix::endAsSignalled(signal);
}

}  // namespace

PosixPlatform::PosixPlatform(const PosixPlatformOptions& options) {
  state_->options = options;
  state_->memory.grant(options.freeParagraphs);
  if (!options.unnamedOutputs) state_->outputs.nameEveryFile();
  // The bar's block characters and any note text are code page 437 bytes. A
  // terminal that speaks UTF-8 is shown the characters they stand for;
  // anything else gets the bytes as they are. The locale is told from its
  // name alone, the same way whatever C library the program is built on.
  if (::isatty(options.consoleOut)) {
    state_->consoleIsTerminal = true;
    state_->translateConsole =
        posix::localeNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    state_->filterConsole = true;
    state_->filter = TerminalFilter(state_->translateConsole);
  }
  if (options.handleSignals) {
    signalState = state_.get();
    posix::setSignalAction(SIGPIPE, SIG_IGN);
    state_->signals.take(removeOutputsAndEnd);
  }
}

namespace {

PosixPlatformOptions posixOptions(const HostOptions& host) {
  PosixPlatformOptions options;
  switch (host.output) {
    case ConsoleOutput::StandardOutput:
      options.consoleOut = STDOUT_FILENO;
      break;
    case ConsoleOutput::StandardError:
      options.consoleOut = STDERR_FILENO;
      break;
    case ConsoleOutput::Discarded:
      options.consoleOut = -1;
      break;
  }
  switch (host.input) {
    case ConsoleInput::StandardInput:
      options.consoleIn = STDIN_FILENO;
      break;
    case ConsoleInput::Ended:
      options.consoleIn = -1;
      break;
  }
  static_cast<HostCommonOptions&>(options) = host;
  return options;
}

}  // namespace

PosixPlatform::PosixPlatform(const HostOptions& options) : PosixPlatform(posixOptions(options)) {}

PosixPlatform::~PosixPlatform() {
  if (signalState == state_.get()) {
    state_->signals.release();
    signalState = nullptr;
  }
  flushConsole();
  for (int i = 0; i < kMaxHandles; ++i) {
    State::Slot& s = state_->slots[i];
    if (!s.used) continue;
    if (s.output) {
      finishOutput(i, false);
    } else {
      close(i);
    }
  }
}

int PosixPlatform::openForReading(SystemPath path, Handle& handle) {
  const char* systemPath = path.text();
  Handle h = state_->freeSlot();
  if (h == kNoHandle) return dos::kTooManyOpenFiles;
  int fd;
  do {
    fd = ::open(systemPath, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return posix::dosErrorFromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return dos::kAccessDenied;
  }
  State::Slot& s = state_->slots[h];
  s.used = true;
  s.output = false;
  s.fd = fd;
  s.reading.restart();
  handle = h;
  return dos::kOk;
}

int PosixPlatform::read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  State::Slot* s = state_->slot(handle);
  if (!s || s->output) return dos::kReadFault;
  const int fd = s->fd;
  return s->reading.read(buffer, count, got, [fd](std::uint64_t at, std::uint8_t* target, std::size_t asked) {
    ssize_t n;
    do {
      n = ::pread(fd, target, asked, static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    return static_cast<std::int64_t>(n);
  });
}

std::uint32_t PosixPlatform::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
  State::Slot* s = state_->slot(handle);
  return s ? s->reading.seek(offset, origin) : 0;
}

void PosixPlatform::close(Handle handle) {
  State::Slot* s = state_->slot(handle);
  if (!s || s->output) return;
  ::close(s->fd);
  s->used = false;
  s->fd = -1;
}

int PosixPlatform::createOutput(const MemberPath& path, Handle& handle) {
  Handle h = state_->freeSlot();
  if (h == kNoHandle) return dos::kTooManyOpenFiles;
  const int code = state_->outputs.create(path, h);
  if (code != dos::kOk) return code;
  State::Slot& s = state_->slots[h];
  s.used = true;
  s.output = true;
  s.stampPending = false;
  s.fd = state_->outputs.descriptor(h);
  s.reading.restart();
  handle = h;
  return dos::kOk;
}

int PosixPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& written) {
  written = 0;
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return dos::kWriteFault;
  return posix::writeAll(s->fd, buffer, count, written);
}

void PosixPlatform::setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return;
  std::int64_t when = 0;
  if (!localDosMoment(date, time, when)) return;
  setModifiedTime(handle, when);
}

void PosixPlatform::setModifiedTime(Handle handle, std::int64_t seconds) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return;
  // A moment the system's time cannot hold is not stamped.
  const auto when = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(when) != seconds) return;
  s->stamp = when;
  s->stampPending = true;
}

void PosixPlatform::setExecutable(Handle handle, std::uint16_t mode) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output || (mode & 0111) == 0) return;
  struct stat st;
  if (::fstat(s->fd, &st) != 0) return;
  // The mask is read by setting it, and put back at once.
  const mode_t mask = ::umask(077);
  ::umask(mask);
  ::fchmod(s->fd, (st.st_mode & 07777) | (static_cast<mode_t>(mode & 0111) & ~mask));
}

int PosixPlatform::finishOutput(Handle handle, bool keep) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return dos::kGeneralFailure;
  if (keep && s->stampPending) {
    struct timespec times[2];
    times[0].tv_sec = s->stamp;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::futimens(s->fd, times);
  }
  s->stampPending = false;
  const int code = state_->outputs.finish(handle, keep);
  // A name taken meanwhile: the file stays open for the caller's decision.
  if (code == dos::kFileExists) {
    s->fd = state_->outputs.descriptor(handle);
    return code;
  }
  s->used = false;
  s->output = false;
  s->fd = -1;
  return code;
}

int PosixPlatform::replaceOutput(Handle handle) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return dos::kGeneralFailure;
  s->used = false;
  s->output = false;
  s->fd = -1;
  return state_->outputs.replace(handle);
}

int PosixPlatform::placeWholeOutput(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count,
                                    const WholeOutputStamp& stamp, WholeOutputStep& failed) {
  // Stamped as setDateTime and setModifiedTime would, a moment the system's
  // time cannot hold not at all; the executable bits go with the create,
  // which takes the mask off them as setExecutable does.
  const auto fits = [](std::int64_t when) { return static_cast<std::int64_t>(static_cast<std::time_t>(when)) == when; };
  std::int64_t seconds = 0;
  bool stamped = localDosMoment(stamp.date, stamp.time, seconds) && fits(seconds);
  if (stamp.hasModified && fits(stamp.modified)) {
    seconds = stamp.modified;
    stamped = true;
  }
  const unsigned mode = 0666u | (stamp.mode & 0111u);
  return state_->outputs.placeWhole(path, bytes, count, mode, stamped, seconds, failed);
}

void PosixPlatform::makeDirectory(const MemberPath& path) { state_->outputs.makeFolder(path); }

bool PosixPlatform::fileExists(const MemberPath& path) { return state_->outputs.exists(path); }

bool PosixPlatform::isSystemDirectory(SystemPath path) {
  struct stat st;
  return ::stat(path.text(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixPlatform::systemFormOf(LogicPath path, char* buffer, std::size_t capacity) {
  std::size_t length = 0;
  if (capacity == 0) return false;
  buffer[0] = '\0';
  return append(path.text(), true, buffer, length, capacity);
}

void PosixPlatform::State::putConsole(std::uint8_t byte) {
  if (consoleLength + 4 > kConsoleBufferBytes) {
    sendConsole(console, consoleLength);
    consoleLength = 0;
  }
  if (translateConsole && byte >= 0x80) {
    consoleLength += encodeCp437AsUtf8(byte, console + consoleLength);
  } else {
    console[consoleLength++] = byte;
  }
}

void PosixPlatform::writeConsole(std::uint8_t byte) {
  State& st = *state_;
  if (!st.filterConsole) {
    st.putConsole(byte);
    return;
  }
  std::uint8_t passed[TerminalFilter::kLongestSequence];
  const std::size_t count = st.filter.take(byte, passed);
  for (std::size_t i = 0; i < count; ++i) st.putConsole(passed[i]);
}

void PosixPlatform::startConsoleText(ConsoleText kind) {
  State& st = *state_;
  if (!st.filterConsole) return;
  std::uint8_t passed[TerminalFilter::kLongestSequence];
  const std::size_t count = st.filter.start(kind, passed);
  for (std::size_t i = 0; i < count; ++i) st.putConsole(passed[i]);
}

void PosixPlatform::flushConsole() {
  state_->sendConsole(state_->console, state_->consoleLength);
  state_->consoleLength = 0;
}

void PosixPlatform::flushConsoleSoon() {
  // Only a terminal shows the bar as it stands; a file or a pipe gets it
  // with the line it belongs to, a write saved per member.
  if (state_->consoleIsTerminal) flushConsole();
}

int PosixPlatform::readKey() {
  flushConsole();
  int fd = state_->options.consoleIn;
  if (fd < 0) return -1;
  // On a terminal, take one key at once, without waiting for Enter, and
  // without the terminal's own echo: the echo is ours.
  struct termios saved;
  bool terminal = ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
  if (terminal) {
    state_->terminalSaved = saved;
    state_->terminalFd = fd;
    state_->terminalChanged = 1;
    struct termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  std::uint8_t key = 0;
  ssize_t n;
  do {
    n = ::read(fd, &key, 1);
  } while (n < 0 && errno == EINTR);
  if (terminal) {
    ::tcsetattr(fd, TCSANOW, &saved);
    state_->terminalChanged = 0;
  }
  if (n != 1) return -1;
  writeConsole(key);
  flushConsole();
  return key;
}

std::uint32_t PosixPlatform::largestFreeBlock() { return state_->memory.largestFree(); }

void* PosixPlatform::allocate(std::uint32_t paragraphs) { return state_->memory.allocate(paragraphs); }

bool PosixPlatform::ownFilePath(char* buffer, std::size_t capacity) {
  if (capacity == 0) return false;
  if (state_->options.ownPath) return copyPathInto(state_->options.ownPath, buffer, capacity);
  return runningProgramPath(buffer, capacity);
}

}  // namespace sfx
