#include "platform/windows_platform.h"

#include <windows.h>

#include <cstring>

#include "platform/dos_date_time.h"
#include "platform/paragraph_blocks.h"
#include "platform/read_ahead.h"
#include "platform/terminal_filter.h"
#include "platform/windows_output.h"
#include "platform/windows_text.h"
#include "platform/windows_time.h"

namespace sfx {

using windows::asText;

namespace {

constexpr int kMaxHandles = windows::OutputFiles::kSlots;
constexpr std::size_t kConsoleBufferBytes = 4096;

int lastError() { return windows::dosErrorFromWindows(::GetLastError()); }

}  // namespace

struct WindowsPlatform::State {
  struct Slot {
    bool used = false;
    bool output = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    ReadAhead reading;
    // An output file's moment, stamped once as it is finished: the packed
    // date and time, then the records' moment to the second, would
    // otherwise take a call each.
    bool stampPending = false;
    FILETIME stamp{};
  };

  HostOptions options;
  Slot slots[kMaxHandles];
  HANDLE consoleOut = INVALID_HANDLE_VALUE;
  bool consoleOutIsConsole = false;
  // On a console, of the archive's bytes only text and colour sequences
  // pass; every byte from 80h up is a character there.
  TerminalFilter filter{true};
  HANDLE consoleIn = INVALID_HANDLE_VALUE;
  std::uint8_t console[kConsoleBufferBytes];
  std::size_t consoleLength = 0;
  wchar_t consoleText[kConsoleBufferBytes];
  ParagraphBlocks memory;
  // The files of the handles that are output files, by handle number.
  windows::OutputFiles outputs;
  // Room for a path on its way to the system.
  wchar_t path[kWindowsPathUnits];
  wchar_t scratch[kWindowsPathUnits];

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

  void sendConsole(const std::uint8_t* bytes, std::size_t length) {
    if (consoleOut == INVALID_HANDLE_VALUE) return;
    if (consoleOutIsConsole) {
      // A console shows characters: the bytes become the code page 437
      // characters they stand for, the bar's blocks among them.
      std::size_t units = windows::consoleTextOf(bytes, length, asText(consoleText));
      const wchar_t* text = consoleText;
      while (units > 0) {
        DWORD n = 0;
        if (!::WriteConsoleW(consoleOut, text, static_cast<DWORD>(units), &n, nullptr) || n == 0) return;
        text += n;
        units -= n;
      }
      return;
    }
    // Redirected, the bytes go out as they are. A reader that has gone
    // loses them; the run goes on.
    while (length > 0) {
      DWORD n = 0;
      if (!::WriteFile(consoleOut, bytes, static_cast<DWORD>(length), &n, nullptr) || n == 0) return;
      bytes += n;
      length -= n;
    }
  }
};

namespace {

// The platform whose output files a Ctrl-C or the closing of the console
// must remove. The control handler can reach nothing else, so this one
// pointer is process-wide; it is set only by the platform that takes the
// console's events, for its lifetime.
WindowsPlatform::State* volatile controlState = nullptr;

// Runs on a thread of its own: every output file being written goes, and
// the process ends at once, with the status Windows gives a process that
// Ctrl-C ends. Not by ExitProcess: that runs the libraries' shutdown, where
// the C library writes out the console text it holds, and waits for ever
// when the console is a pipe that nobody reads any more.
BOOL WINAPI removeOutputsAndEnd(DWORD) {
  if (WindowsPlatform::State* state = controlState) state->outputs.removeTemporaries();
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

HANDLE standardHandle(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

}  // namespace

WindowsPlatform::WindowsPlatform(const HostOptions& options) {
  State& st = *state_;
  st.options = options;
  st.memory.grant(options.freeParagraphs);
  switch (options.output) {
    case ConsoleOutput::StandardOutput:
      st.consoleOut = standardHandle(STD_OUTPUT_HANDLE);
      break;
    case ConsoleOutput::StandardError:
      st.consoleOut = standardHandle(STD_ERROR_HANDLE);
      break;
    case ConsoleOutput::Discarded:
      st.consoleOut = INVALID_HANDLE_VALUE;
      break;
  }
  DWORD mode = 0;
  st.consoleOutIsConsole = st.consoleOut != INVALID_HANDLE_VALUE && ::GetConsoleMode(st.consoleOut, &mode) != 0;
  switch (options.input) {
    case ConsoleInput::StandardInput:
      st.consoleIn = standardHandle(STD_INPUT_HANDLE);
      break;
    case ConsoleInput::Ended:
      st.consoleIn = INVALID_HANDLE_VALUE;
      break;
  }
  if (options.handleSignals) {
    controlState = state_.get();
    ::SetConsoleCtrlHandler(removeOutputsAndEnd, TRUE);
  }
}

WindowsPlatform::~WindowsPlatform() {
  if (controlState == state_.get()) {
    ::SetConsoleCtrlHandler(removeOutputsAndEnd, FALSE);
    controlState = nullptr;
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

int WindowsPlatform::openForReading(SystemPath path, Handle& handle) {
  State& st = *state_;
  const Handle h = st.freeSlot();
  if (h == kNoHandle) return dos::kTooManyOpenFiles;
  const int code = windows::systemWide(path.text(), st.path, st.scratch);
  if (code != dos::kOk) return code;
  // A directory cannot be opened this way: that fails as access denied.
  HANDLE file = ::CreateFileW(st.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError();
  State::Slot& s = st.slots[h];
  s.used = true;
  s.output = false;
  s.file = file;
  s.reading.restart();
  handle = h;
  return dos::kOk;
}

namespace {

// Reads up to `count` bytes at `at`. Returns the number read (0 at the end),
// or -1 for a failed read.
std::int64_t readAt(HANDLE file, std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
  LARGE_INTEGER where;
  where.QuadPart = static_cast<LONGLONG>(at);
  if (!::SetFilePointerEx(file, where, nullptr, FILE_BEGIN)) return -1;
  DWORD n = 0;
  if (!::ReadFile(file, buffer, static_cast<DWORD>(count), &n, nullptr)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return n;
}

}  // namespace

int WindowsPlatform::read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  State::Slot* s = state_->slot(handle);
  if (!s || s->output) return dos::kReadFault;
  const HANDLE file = s->file;
  return s->reading.read(buffer, count, got, [file](std::uint64_t at, std::uint8_t* target, std::size_t asked) {
    return readAt(file, at, target, asked);
  });
}

std::uint32_t WindowsPlatform::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
  State::Slot* s = state_->slot(handle);
  return s ? s->reading.seek(offset, origin) : 0;
}

void WindowsPlatform::close(Handle handle) {
  State::Slot* s = state_->slot(handle);
  if (!s || s->output) return;
  ::CloseHandle(s->file);
  s->used = false;
  s->file = INVALID_HANDLE_VALUE;
}

int WindowsPlatform::createOutput(const MemberPath& path, Handle& handle) {
  State& st = *state_;
  const Handle h = st.freeSlot();
  if (h == kNoHandle) return dos::kTooManyOpenFiles;
  const int code = st.outputs.create(path, h);
  if (code != dos::kOk) return code;
  State::Slot& s = st.slots[h];
  s.used = true;
  s.output = true;
  s.file = st.outputs.handle(h);
  s.stampPending = false;
  s.reading.restart();
  handle = h;
  return dos::kOk;
}

int WindowsPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
                           std::uint32_t& written) {
  written = 0;
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return dos::kWriteFault;
  return windows::writeAll(s->file, buffer, count, written);
}

void WindowsPlatform::setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return;
  std::int64_t seconds = 0;
  if (!localDosMoment(date, time, seconds)) return;
  setModifiedTime(handle, seconds);
}

namespace {

// A moment before 1601, or past what a FILETIME holds, is not stamped.
bool stampable(std::int64_t seconds) {
  constexpr std::int64_t kLatest = 0x7FFFFFFFFFFFFFFF / windows::kTicksPerSecond - windows::kSecondsBefore1970;
  return seconds >= -windows::kSecondsBefore1970 && seconds <= kLatest;
}

}  // namespace

void WindowsPlatform::setModifiedTime(Handle handle, std::int64_t seconds) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output || !stampable(seconds)) return;
  s->stamp = windows::fileTimeOf(seconds);
  s->stampPending = true;
}

int WindowsPlatform::placeWholeOutput(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count,
                                      const WholeOutputStamp& stamp, WholeOutputStep& failed) {
  // Stamped as setDateTime and setModifiedTime would; the executable bits
  // are nothing here.
  std::int64_t seconds = 0;
  bool stamped = localDosMoment(stamp.date, stamp.time, seconds) && stampable(seconds);
  if (stamp.hasModified && stampable(stamp.modified)) {
    seconds = stamp.modified;
    stamped = true;
  }
  const FILETIME when = windows::fileTimeOf(stamped ? seconds : 0);
  return state_->outputs.placeWhole(path, bytes, count, stamped ? &when : nullptr, failed);
}

int WindowsPlatform::finishOutput(Handle handle, bool keep) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return dos::kGeneralFailure;
  if (keep && s->stampPending) ::SetFileTime(s->file, nullptr, &s->stamp, &s->stamp);
  s->stampPending = false;
  s->used = false;
  s->output = false;
  s->file = INVALID_HANDLE_VALUE;
  return state_->outputs.finish(handle, keep);
}

void WindowsPlatform::makeDirectory(const MemberPath& path) { state_->outputs.makeFolder(path); }

bool WindowsPlatform::fileExists(const MemberPath& path) { return state_->outputs.exists(path); }

bool WindowsPlatform::isSystemDirectory(SystemPath path) {
  State& st = *state_;
  if (windows::systemWide(path.text(), st.path, st.scratch) != dos::kOk) return false;
  const DWORD attributes = ::GetFileAttributesW(st.path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsPlatform::systemFormOf(LogicPath path, char* buffer, std::size_t capacity) {
  // The logic's word for a folder came from the command tail: code page 437,
  // with the characters that code page lacks as escapes.
  State& st = *state_;
  const std::ptrdiff_t n = windows::wideFromBytes(path.text(), asText(st.path), kWindowsPathUnits);
  return n >= 0 && windows::utf8FromWide(asText(st.path), static_cast<std::size_t>(n), buffer, capacity) >= 0;
}

void WindowsPlatform::writeConsole(std::uint8_t byte) {
  State& st = *state_;
  if (!st.consoleOutIsConsole) {
    if (st.consoleLength == kConsoleBufferBytes) flushConsole();
    st.console[st.consoleLength++] = byte;
    return;
  }
  std::uint8_t passed[TerminalFilter::kLongestSequence];
  const std::size_t count = st.filter.take(byte, passed);
  if (st.consoleLength + count > kConsoleBufferBytes) flushConsole();
  for (std::size_t i = 0; i < count; ++i) st.console[st.consoleLength++] = passed[i];
}

void WindowsPlatform::startConsoleText(ConsoleText kind) {
  State& st = *state_;
  if (!st.consoleOutIsConsole) return;
  std::uint8_t passed[TerminalFilter::kLongestSequence];
  const std::size_t count = st.filter.start(kind, passed);
  if (st.consoleLength + count > kConsoleBufferBytes) flushConsole();
  for (std::size_t i = 0; i < count; ++i) st.console[st.consoleLength++] = passed[i];
}

void WindowsPlatform::flushConsole() {
  state_->sendConsole(state_->console, state_->consoleLength);
  state_->consoleLength = 0;
}

int WindowsPlatform::readKey() {
  flushConsole();
  HANDLE in = state_->consoleIn;
  if (in == INVALID_HANDLE_VALUE) return -1;
  int key = -1;
  DWORD mode = 0;
  if (::GetConsoleMode(in, &mode)) {
    // A console: the next key pressed, at once, without waiting for Enter.
    for (;;) {
      INPUT_RECORD record;
      DWORD n = 0;
      if (!::ReadConsoleInputW(in, &record, 1, &n) || n == 0) return -1;
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const char16_t c = static_cast<char16_t>(record.Event.KeyEvent.uChar.UnicodeChar);
      if (c == 0) continue;  // a key that types nothing, such as Shift
      const int byte = windows::byteOfChar(c);
      key = byte >= 0 ? byte : '?';
      break;
    }
  } else {
    std::uint8_t byte = 0;
    DWORD n = 0;
    if (!::ReadFile(in, &byte, 1, &n, nullptr) || n != 1) return -1;
    key = byte;
  }
  writeConsole(static_cast<std::uint8_t>(key));
  flushConsole();
  return key;
}

std::uint32_t WindowsPlatform::largestFreeBlock() { return state_->memory.largestFree(); }

void* WindowsPlatform::allocate(std::uint32_t paragraphs) { return state_->memory.allocate(paragraphs); }

bool WindowsPlatform::ownFilePath(char* buffer, std::size_t capacity) {
  if (capacity == 0) return false;
  if (state_->options.ownPath) return copyPathInto(state_->options.ownPath, buffer, capacity);
  return runningProgramPath(buffer, capacity);
}

}  // namespace sfx
