#include "platform/windows_platform.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/windows_text.h"

namespace sfx {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

namespace {

constexpr int kMaxHandles = 8;
constexpr std::size_t kReadAheadBytes = 4096;
constexpr std::size_t kConsoleBufferBytes = 4096;
constexpr int kMaxBlocks = 8;
constexpr std::size_t kPathBytes = 4096 + 256;
// Paths longer than this go to the system in their long form. Directories
// have 12 units less than MAX_PATH, to leave room for a file name in them.
constexpr std::size_t kOrdinaryPathUnits = MAX_PATH - 12;

char16_t* asText(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }

bool startsWith(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// The UTF-16 form of `path` for the system, as systemPathOf, using `scratch`
// (kWindowsPathUnits units). With `forOutput`, a name that Windows would not
// store as the file it names is refused. Returns 0, or the error code: 3 for
// a path that cannot be formed, 5 for a refused one.
int toSystemPath(const char* path, wchar_t* out, wchar_t* scratch, bool forOutput) {
  const std::ptrdiff_t length = windows::wideFromBytes(path, asText(scratch), kWindowsPathUnits);
  if (length < 0) return dos::kPathNotFound;
  if (forOutput && windows::hasRefusedComponent(asText(scratch), static_cast<std::size_t>(length))) {
    return dos::kAccessDenied;
  }
  if (static_cast<std::size_t>(length) < kOrdinaryPathUnits || startsWith(scratch, L"\\\\?\\")) {
    std::memcpy(out, scratch, (static_cast<std::size_t>(length) + 1) * sizeof(wchar_t));
    return dos::kOk;
  }
  // The long form takes a full path, with no "." or ".." and '\' alone.
  constexpr std::size_t kPrefixUnits = 8;  // "\\?\UNC\"
  wchar_t* full = out + kPrefixUnits;
  const DWORD n = ::GetFullPathNameW(scratch, kWindowsPathUnits - kPrefixUnits, full, nullptr);
  if (n == 0 || n >= kWindowsPathUnits - kPrefixUnits) return dos::kPathNotFound;
  if (startsWith(full, L"\\\\")) {
    // \\server\share\... becomes \\?\UNC\server\share\...
    std::memmove(out + 8, full + 2, (n - 2 + 1) * sizeof(wchar_t));
    std::memcpy(out, L"\\\\?\\UNC\\", 8 * sizeof(wchar_t));
  } else {
    std::memmove(out + 4, full, (n + 1) * sizeof(wchar_t));
    std::memcpy(out, L"\\\\?\\", 4 * sizeof(wchar_t));
  }
  return dos::kOk;
}

int lastError() { return windows::dosErrorFromWindows(::GetLastError()); }

}  // namespace

bool systemPathOf(const char* path, wchar_t* out) {
  std::unique_ptr<wchar_t[]> scratch(new (std::nothrow) wchar_t[kWindowsPathUnits]);
  return scratch && toSystemPath(path, out, scratch.get(), false) == dos::kOk;
}

struct WindowsPlatform::State {
  struct Slot {
    bool used = false;
    bool output = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t position = 0;
    // Read-ahead: bytes [aheadStart, aheadStart + aheadLength) of the file.
    std::uint64_t aheadStart = 0;
    std::size_t aheadLength = 0;
    std::uint8_t ahead[kReadAheadBytes];
    wchar_t target[kWindowsPathUnits];
    wchar_t temporary[kWindowsPathUnits];
  };

  HostOptions options;
  Slot slots[kMaxHandles];
  // Held while an output file comes or goes, so that the console's control
  // handler, which runs on a thread of its own, sees every one.
  CRITICAL_SECTION outputsLock;
  HANDLE consoleOut = INVALID_HANDLE_VALUE;
  bool consoleOutIsConsole = false;
  HANDLE consoleIn = INVALID_HANDLE_VALUE;
  std::uint8_t console[kConsoleBufferBytes];
  std::size_t consoleLength = 0;
  wchar_t consoleText[kConsoleBufferBytes];
  std::uint32_t freeParagraphs = 0;
  std::unique_ptr<std::uint8_t[]> blocks[kMaxBlocks];
  int blockCount = 0;
  unsigned temporaryCounter = 0;
  // Room for turning a path into the system's form.
  wchar_t scratch[kWindowsPathUnits];
  wchar_t systemPath[kWindowsPathUnits];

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
    if (consoleOut == INVALID_HANDLE_VALUE || consoleOut == nullptr) return;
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

// Runs on a thread of its own. Every output file being written is marked to
// go when its handle closes, which the end of the process does at once.
BOOL WINAPI removeOutputsAndEnd(DWORD) {
  if (WindowsPlatform::State* state = controlState) {
    ::EnterCriticalSection(&state->outputsLock);
    for (auto& slot : state->slots) {
      if (!slot.used || !slot.output) continue;
      FILE_DISPOSITION_INFO dispose{};
      dispose.DeleteFile = TRUE;
      ::SetFileInformationByHandle(slot.file, FileDispositionInfo, &dispose, sizeof dispose);
      ::DeleteFileW(slot.temporary);
    }
  }
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
  return TRUE;
}

HANDLE standardHandle(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

}  // namespace

WindowsPlatform::WindowsPlatform(const HostOptions& options) : state_(new State) {
  State& st = *state_;
  st.options = options;
  st.freeParagraphs = options.freeParagraphs;
  ::InitializeCriticalSection(&st.outputsLock);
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
  ::DeleteCriticalSection(&state_->outputsLock);
}

int WindowsPlatform::openForReading(const char* path, Handle& handle) {
  State& st = *state_;
  const Handle h = st.freeSlot();
  if (h == kNoHandle) return dos::kTooManyOpenFiles;
  State::Slot& s = st.slots[h];
  const int code = toSystemPath(path, s.target, st.scratch, false);
  if (code != dos::kOk) return code;
  // A directory cannot be opened this way: that fails as access denied.
  HANDLE file = ::CreateFileW(s.target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError();
  s.used = true;
  s.output = false;
  s.file = file;
  s.position = 0;
  s.aheadStart = 0;
  s.aheadLength = 0;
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
  // Serve what the read-ahead holds, refilling it for small reads.
  while (got < count) {
    const std::uint64_t at = s->position;
    if (at >= s->aheadStart && at < s->aheadStart + s->aheadLength) {
      const std::size_t offset = static_cast<std::size_t>(at - s->aheadStart);
      std::size_t n = s->aheadLength - offset;
      if (n > count - got) n = count - got;
      std::memcpy(buffer + got, s->ahead + offset, n);
      got += static_cast<std::uint32_t>(n);
      s->position += n;
      continue;
    }
    const std::uint32_t want = count - got;
    const bool small = want < kReadAheadBytes;
    std::uint8_t* target = small ? s->ahead : buffer + got;
    const std::size_t asked = small ? kReadAheadBytes : want;
    const std::int64_t n = readAt(s->file, at, target, asked);
    if (n < 0) return dos::kReadFault;
    if (n == 0) break;  // end of the file
    if (small) {
      s->aheadStart = at;
      s->aheadLength = static_cast<std::size_t>(n);
    } else {
      got += static_cast<std::uint32_t>(n);
      s->position += static_cast<std::uint64_t>(n);
    }
  }
  return dos::kOk;
}

std::uint32_t WindowsPlatform::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
  State::Slot* s = state_->slot(handle);
  if (!s) return 0;
  const std::int64_t base = origin == SeekOrigin::FromStart ? 0 : static_cast<std::int64_t>(s->position);
  std::int64_t target = base + offset;
  if (target < 0) target = 0;
  // Positions are 32-bit values; a move past the largest stops there rather
  // than wrapping round to the start of the file.
  if (target > 0xFFFFFFFF) target = 0xFFFFFFFF;
  s->position = static_cast<std::uint64_t>(target);
  return static_cast<std::uint32_t>(s->position);
}

void WindowsPlatform::close(Handle handle) {
  State::Slot* s = state_->slot(handle);
  if (!s || s->output) return;
  ::CloseHandle(s->file);
  s->used = false;
  s->file = INVALID_HANDLE_VALUE;
}

int WindowsPlatform::createOutput(const char* path, Handle& handle) {
  State& st = *state_;
  const Handle h = st.freeSlot();
  if (h == kNoHandle) return dos::kTooManyOpenFiles;
  State::Slot& s = st.slots[h];
  int code = toSystemPath(path, s.target, st.scratch, true);
  if (code != dos::kOk) return code;

  // The target must be a file the user may replace: not a directory, and
  // not a read-only file.
  const DWORD attributes = ::GetFileAttributesW(s.target);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return dos::kAccessDenied;
  } else {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return windows::dosErrorFromWindows(error);
  }

  // The new bytes go to a file of their own in the same directory, so that
  // the move that puts it in place stays on one volume.
  const std::size_t pathLength = std::strlen(path);
  char temporary[kPathBytes + 48];
  if (pathLength + 48 > sizeof temporary) return dos::kPathNotFound;
  HANDLE file = INVALID_HANDLE_VALUE;
  ::EnterCriticalSection(&st.outputsLock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(temporary, sizeof temporary, "%s.%lu-%u.partial", path, ::GetCurrentProcessId(),
                  st.temporaryCounter++);
    code = toSystemPath(temporary, s.temporary, st.scratch, false);
    if (code != dos::kOk) break;
    file = ::CreateFileW(s.temporary, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      code = error == ERROR_FILE_NOT_FOUND ? dos::kPathNotFound : windows::dosErrorFromWindows(error);
      break;
    }
    code = dos::kAccessDenied;
  }
  if (file != INVALID_HANDLE_VALUE) {
    s.used = true;
    s.output = true;
    s.file = file;
    s.position = 0;
    s.aheadLength = 0;
    handle = h;
    code = dos::kOk;
  }
  ::LeaveCriticalSection(&st.outputsLock);
  return code;
}

int WindowsPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
                           std::uint32_t& written) {
  written = 0;
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return dos::kWriteFault;
  while (written < count) {
    DWORD n = 0;
    if (!::WriteFile(s->file, buffer + written, count - written, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      // A full disk shows as a short count, as the logic expects of it.
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return dos::kOk;
      const int code = windows::dosErrorFromWindows(error);
      return code == dos::kGeneralFailure ? dos::kWriteFault : code;
    }
    if (n == 0) break;
    written += n;
  }
  return dos::kOk;
}

void WindowsPlatform::setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) {
  State::Slot* s = state_->slot(handle);
  if (!s || !s->output) return;
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(1980 + (date >> 9));
  local.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
  local.wDay = static_cast<WORD>(date & 0x1F);
  local.wHour = static_cast<WORD>(time >> 11);
  local.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
  local.wSecond = static_cast<WORD>((time & 0x1F) * 2);
  // The date and time are local time, in the zone's rules for that day.
  SYSTEMTIME universal;
  FILETIME when;
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal)) return;
  if (!::SystemTimeToFileTime(&universal, &when)) return;
  ::SetFileTime(s->file, nullptr, &when, &when);
}

int WindowsPlatform::finishOutput(Handle handle, bool keep) {
  State& st = *state_;
  State::Slot* s = st.slot(handle);
  if (!s || !s->output) return dos::kGeneralFailure;
  ::EnterCriticalSection(&st.outputsLock);
  int code = dos::kOk;
  if (!::CloseHandle(s->file) && keep) code = dos::kWriteFault;
  s->file = INVALID_HANDLE_VALUE;
  if (keep && code == dos::kOk) {
    if (!::MoveFileExW(s->temporary, s->target, MOVEFILE_REPLACE_EXISTING)) code = lastError();
  }
  if (!keep || code != dos::kOk) ::DeleteFileW(s->temporary);
  s->used = false;
  s->output = false;
  ::LeaveCriticalSection(&st.outputsLock);
  return code;
}

void WindowsPlatform::makeDirectory(const char* path) {
  State& st = *state_;
  if (toSystemPath(path, st.systemPath, st.scratch, true) != dos::kOk) return;
  ::CreateDirectoryW(st.systemPath, nullptr);
}

bool WindowsPlatform::fileExists(const char* path) {
  State& st = *state_;
  if (toSystemPath(path, st.systemPath, st.scratch, true) != dos::kOk) return false;
  const DWORD attributes = ::GetFileAttributesW(st.systemPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsPlatform::isSystemDirectory(const char* path) {
  State& st = *state_;
  if (toSystemPath(path, st.systemPath, st.scratch, false) != dos::kOk) return false;
  const DWORD attributes = ::GetFileAttributesW(st.systemPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void WindowsPlatform::writeConsole(std::uint8_t byte) {
  State& st = *state_;
  if (st.consoleLength == kConsoleBufferBytes) flushConsole();
  st.console[st.consoleLength++] = byte;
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

std::uint32_t WindowsPlatform::largestFreeBlock() { return state_->freeParagraphs; }

void* WindowsPlatform::allocate(std::uint32_t paragraphs) {
  State& st = *state_;
  if (paragraphs > st.freeParagraphs || st.blockCount == kMaxBlocks) return nullptr;
  std::unique_ptr<std::uint8_t[]>& block = st.blocks[st.blockCount];
  block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(paragraphs) * 16 + 1]);
  if (!block) return nullptr;
  ++st.blockCount;
  st.freeParagraphs -= paragraphs;
  return block.get();
}

bool WindowsPlatform::ownFilePath(char* buffer, std::size_t capacity) {
  if (capacity == 0) return false;
  if (state_->options.ownPath) {
    const std::size_t n = std::strlen(state_->options.ownPath);
    if (n >= capacity) return false;
    std::memcpy(buffer, state_->options.ownPath, n + 1);
    return true;
  }
  return runningProgramPath(buffer, capacity);
}

bool runningProgramPath(char* buffer, std::size_t capacity) {
  std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[kWindowsPathUnits]);
  if (!path) return false;
  const DWORD n = ::GetModuleFileNameW(nullptr, path.get(), kWindowsPathUnits);
  if (n == 0 || n >= kWindowsPathUnits) return false;
  return windows::bytesFromWide(asText(path.get()), n, buffer, capacity) >= 0;
}

bool runningCommandTail(int, char**, char* tail, std::size_t capacity) {
  // Windows hands over the command line as one text; the tail is the real
  // one, as typed, with no rule needed to join arguments.
  const char16_t* line = asText(::GetCommandLineW());
  const char16_t* rest = windows::commandTailOf(line);
  std::size_t length = 0;
  while (rest[length] != 0) ++length;
  if (capacity < 2) return false;
  const std::ptrdiff_t n = windows::bytesFromWide(rest, length, tail, capacity - 1);
  if (n < 0) return false;
  tail[n] = '\r';
  tail[n + 1] = '\0';
  return true;
}

}  // namespace sfx
