#include "platform/windows_platform.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/dos_date_time.h"
#include "platform/paragraph_blocks.h"
#include "platform/read_ahead.h"
#include "platform/terminal_filter.h"
#include "platform/windows_text.h"
#include "platform/windows_time.h"

namespace sfx {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

namespace {

constexpr int kMaxHandles = 8;
constexpr std::size_t kConsoleBufferBytes = 4096;
constexpr std::size_t kPathBytes = 4096 + 256;
// Paths longer than this go to the system in their long form. Directories
// have 12 units less than MAX_PATH, to leave room for a file name in them.
constexpr std::size_t kOrdinaryPathUnits = MAX_PATH - 12;

char16_t* asText(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }

bool startsWith(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// Puts the NUL-terminated `path` of `length` units into its long form, in
// place, when it is too long for the ordinary one, using `scratch`
// (kWindowsPathUnits units). False when it cannot be formed.
bool longFormIfNeeded(wchar_t* path, std::size_t length, wchar_t* scratch) {
  if (length < kOrdinaryPathUnits || startsWith(path, L"\\\\?\\")) return true;
  // The long form takes a full path, with no "." or ".." and '\' alone.
  constexpr std::size_t kPrefixUnits = 8;  // "\\?\UNC\"
  const DWORD n = ::GetFullPathNameW(path, kWindowsPathUnits - kPrefixUnits, scratch, nullptr);
  if (n == 0 || n >= kWindowsPathUnits - kPrefixUnits) return false;
  if (startsWith(scratch, L"\\\\")) {
    // \\server\share\... becomes \\?\UNC\server\share\...
    std::memcpy(path, L"\\\\?\\UNC\\", kPrefixUnits * sizeof(wchar_t));
    std::memcpy(path + kPrefixUnits, scratch + 2, (n - 2 + 1) * sizeof(wchar_t));
  } else {
    std::memcpy(path, L"\\\\?\\", 4 * sizeof(wchar_t));
    std::memcpy(path + 4, scratch, (n + 1) * sizeof(wchar_t));
  }
  return true;
}

// The system's UTF-16 form of the UTF-8 path `path` in `out`, using
// `scratch`. Returns 0, or 3 for a path that cannot be formed.
int systemWide(const char* path, wchar_t* out, wchar_t* scratch) {
  const std::ptrdiff_t length = windows::wideFromUtf8(path, asText(out), kWindowsPathUnits);
  if (length < 0 || !longFormIfNeeded(out, static_cast<std::size_t>(length), scratch)) return dos::kPathNotFound;
  return dos::kOk;
}

int lastError() { return windows::dosErrorFromWindows(::GetLastError()); }

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Appends the decimal digits of `value` at `out`; returns how many.
int appendDecimal(unsigned long value, wchar_t* out) {
  wchar_t digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// The end of a temporary file's name, ".PID-N.partial", NUL-terminated in
// `out` (at least 32 units); returns its length. Written out: the C++
// library's swprintf is MinGW-w64's own formatting engine, which would be
// linked into the image.
int temporarySuffix(wchar_t* out, unsigned long processId, unsigned counter) {
  constexpr wchar_t kEnd[] = L".partial";
  int n = 0;
  out[n++] = L'.';
  n += appendDecimal(processId, out + n);
  out[n++] = L'-';
  n += appendDecimal(counter, out + n);
  std::memcpy(out + n, kEnd, sizeof kEnd);
  return n + static_cast<int>(sizeof kEnd / sizeof kEnd[0]) - 1;
}

// Marks `file` to be removed once its last handle closes (true), or takes
// the mark back (false).
bool markForRemoval(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

// Whether the existing file at `target`, in the system's form, may be
// replaced now: it opens for writing and removal while sharing everything,
// unless another program holds it open without sharing, or has locked it.
// Returns 0, or 5 when it may not (a sharing or lock violation, or access
// denied); a file that has gone since is no hindrance.
int checkReplaceable(const wchar_t* target) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE probe = ::CreateFileW(target, GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return dos::kOk;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return dos::kOk;
  return windows::dosErrorFromWindows(error);
}

}  // namespace

bool systemPathOf(const char* path, wchar_t* out) {
  wchar_t* scratch = new (std::nothrow) wchar_t[kWindowsPathUnits];
  const bool formed = scratch != nullptr && systemWide(path, out, scratch) == dos::kOk;
  delete[] scratch;
  return formed;
}

struct WindowsPlatform::State {
  struct Slot {
    bool used = false;
    bool output = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    ReadAhead reading;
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
  // On a console, of the archive's bytes only text and colour sequences
  // pass; every byte from 80h up is a character there.
  TerminalFilter filter{true};
  HANDLE consoleIn = INVALID_HANDLE_VALUE;
  std::uint8_t console[kConsoleBufferBytes];
  std::size_t consoleLength = 0;
  wchar_t consoleText[kConsoleBufferBytes];
  ParagraphBlocks memory;
  unsigned temporaryCounter = 0;
  // Room for paths on their way to the system.
  wchar_t member[kWindowsPathUnits];
  wchar_t probe[kWindowsPathUnits];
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

  // The UTF-16 form of a member's path in `member`, in the ordinary form:
  // the destination, a separator if it ends in none, and the part below it,
  // whose folders and name are code page 437 as the archive gives them.
  // `belowAt` is where that part begins. Returns 0; 3 when it does not fit;
  // 5 when the part below names what Windows would not store as named.
  int memberWide(const MemberPath& path, std::size_t& length, std::size_t& belowAt) {
    const std::ptrdiff_t d = windows::wideFromUtf8(path.destination.text(), asText(member), kWindowsPathUnits);
    if (d < 0) return dos::kPathNotFound;
    std::size_t n = static_cast<std::size_t>(d);
    if (n > 0 && !isSeparator(member[n - 1]) && member[n - 1] != L':' && path.below.text()[0] != '\0') {
      if (n + 1 >= kWindowsPathUnits) return dos::kPathNotFound;
      member[n++] = L'\\';
    }
    belowAt = n;
    const std::ptrdiff_t b =
        windows::wideFromBytes(path.below.text(), asText(member + n), kWindowsPathUnits - n, false);
    if (b < 0) return dos::kPathNotFound;
    length = n + static_cast<std::size_t>(b);
    if (windows::hasRefusedComponent(asText(member + belowAt), length - belowAt)) return dos::kAccessDenied;
    return dos::kOk;
  }

  // The attributes of the first `length` units of `member`, or
  // INVALID_FILE_ATTRIBUTES with the system's error. For a link, those of
  // the link itself: Windows does not follow the last one.
  DWORD attributesOf(std::size_t length) {
    std::memcpy(probe, member, length * sizeof(wchar_t));
    probe[length] = 0;
    if (!longFormIfNeeded(probe, length, scratch)) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_FILE_ATTRIBUTES;
    }
    return ::GetFileAttributesW(probe);
  }

  // Each folder of the part below the destination, up to but not taking
  // in `end`, must be a real folder: not a link or junction, not a file.
  // Returns 0, 3 for a folder that is missing, 5 for one that is no folder.
  int checkFolders(std::size_t belowAt, std::size_t end) {
    for (std::size_t i = belowAt; i < end; ++i) {
      if (member[i] != L'\\' || i == belowAt) continue;
      const DWORD a = attributesOf(i);
      if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? dos::kPathNotFound
                                                                              : windows::dosErrorFromWindows(error);
      }
      if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return dos::kAccessDenied;
    }
    return dos::kOk;
  }

  // `member`'s first `length` units, in the system's form, into `out`.
  bool memberForSystem(std::size_t length, wchar_t* out) {
    std::memcpy(out, member, length * sizeof(wchar_t));
    out[length] = 0;
    return longFormIfNeeded(out, length, scratch);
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

// Runs on a thread of its own. Every output file being written is marked to
// go when its handle closes (again: one whose mark could not be set when it
// was made goes by its name), which the end of the process does at once; the
// lock keeps the program's own thread from making or placing one meanwhile.
BOOL WINAPI removeOutputsAndEnd(DWORD) {
  if (WindowsPlatform::State* state = controlState) {
    ::EnterCriticalSection(&state->outputsLock);
    for (auto& slot : state->slots) {
      if (!slot.used || !slot.output) continue;
      markForRemoval(slot.file, true);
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
  st.memory.grant(options.freeParagraphs);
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
    controlState = state_;
    ::SetConsoleCtrlHandler(removeOutputsAndEnd, TRUE);
  }
}

WindowsPlatform::~WindowsPlatform() {
  if (controlState == state_) {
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
  delete state_;
}

int WindowsPlatform::openForReading(SystemPath path, Handle& handle) {
  State& st = *state_;
  const Handle h = st.freeSlot();
  if (h == kNoHandle) return dos::kTooManyOpenFiles;
  State::Slot& s = st.slots[h];
  const int code = systemWide(path.text(), s.target, st.scratch);
  if (code != dos::kOk) return code;
  // A directory cannot be opened this way: that fails as access denied.
  HANDLE file = ::CreateFileW(s.target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError();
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
  State::Slot& s = st.slots[h];
  std::size_t length = 0, belowAt = 0;
  int code = st.memberWide(path, length, belowAt);
  if (code == dos::kOk) code = st.checkFolders(belowAt, length);
  if (code != dos::kOk) return code;

  // The target must be a file the user may replace: not a folder, and not a
  // read-only file. A link to a file in its place is replaced itself, never
  // what it names; a link to a folder (a junction among them) stands as a
  // folder, which Windows would not let a file replace.
  const DWORD attributes = st.attributesOf(length);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return dos::kAccessDenied;
  } else {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return windows::dosErrorFromWindows(error);
  }
  if (!st.memberForSystem(length, s.target)) return dos::kPathNotFound;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    code = checkReplaceable(s.target);
    if (code != dos::kOk) return code;
  }

  // The new bytes go to a file of their own in the same folder, so that the
  // move that puts it in place stays on one volume.
  wchar_t suffix[48];
  HANDLE file = INVALID_HANDLE_VALUE;
  ::EnterCriticalSection(&st.outputsLock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int n = temporarySuffix(suffix, ::GetCurrentProcessId(), st.temporaryCounter++);
    if (length + static_cast<std::size_t>(n) >= kWindowsPathUnits) {
      code = dos::kPathNotFound;
      break;
    }
    std::memcpy(st.member + length, suffix, (static_cast<std::size_t>(n) + 1) * sizeof(wchar_t));
    if (!st.memberForSystem(length + static_cast<std::size_t>(n), s.temporary)) {
      code = dos::kPathNotFound;
      break;
    }
    file = ::CreateFileW(s.temporary, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // Marked from the start to go when its handle closes, as the system
      // closes every handle of a process that ends, however it ends: End
      // task, a kill or a closed console leave nothing behind. Where the
      // mark cannot be set, the file goes when the run or Ctrl-C ends it.
      markForRemoval(file, true);
      break;
    }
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
    s.reading.restart();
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
  std::int64_t seconds = 0;
  if (!localDosMoment(date, time, seconds)) return;
  const FILETIME when = windows::fileTimeOf(seconds);
  ::SetFileTime(s->file, nullptr, &when, &when);
}

int WindowsPlatform::finishOutput(Handle handle, bool keep) {
  State& st = *state_;
  State::Slot* s = st.slot(handle);
  if (!s || !s->output) return dos::kGeneralFailure;
  ::EnterCriticalSection(&st.outputsLock);
  int code = dos::kOk;
  // A file to keep loses its mark just before it is put in place; the lock
  // keeps Ctrl-C from ending the program in between.
  if (keep && !markForRemoval(s->file, false)) code = dos::kWriteFault;
  if (!::CloseHandle(s->file) && keep) code = dos::kWriteFault;
  s->file = INVALID_HANDLE_VALUE;
  if (keep && code == dos::kOk) {
    // Another program that holds the target open (or opened it since the
    // output was created) keeps it from being replaced: the member is
    // passed over, as for a read-only file.
    if (!::MoveFileExW(s->temporary, s->target, MOVEFILE_REPLACE_EXISTING)) code = lastError();
  }
  if (!keep || code != dos::kOk) ::DeleteFileW(s->temporary);
  s->used = false;
  s->output = false;
  ::LeaveCriticalSection(&st.outputsLock);
  return code;
}

void WindowsPlatform::makeDirectory(const MemberPath& path) {
  State& st = *state_;
  std::size_t length = 0, belowAt = 0;
  if (st.memberWide(path, length, belowAt) != dos::kOk) return;
  if (path.below.text()[0] == '\0') {
    // The destination is the user's own word: every missing folder on the
    // way to it is made, whatever stands there.
    while (length > 0 && isSeparator(st.member[length - 1])) --length;
    for (std::size_t i = 1; i <= length; ++i) {
      if (i < length && !isSeparator(st.member[i])) continue;
      if (st.member[i - 1] == L':' || isSeparator(st.member[i - 1])) continue;  // a drive or a root
      if (st.memberForSystem(i, st.probe)) ::CreateDirectoryW(st.probe, nullptr);
    }
    return;
  }
  // The last folder below the destination, inside real folders only.
  if (st.checkFolders(belowAt, length) != dos::kOk) return;
  if (st.memberForSystem(length, st.probe)) ::CreateDirectoryW(st.probe, nullptr);
}

bool WindowsPlatform::fileExists(const MemberPath& path) {
  State& st = *state_;
  std::size_t length = 0, belowAt = 0;
  if (st.memberWide(path, length, belowAt) != dos::kOk || st.checkFolders(belowAt, length) != dos::kOk) {
    return false;
  }
  // A link to a file is a file; a link to a folder stands as a folder.
  const DWORD a = st.attributesOf(length);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsPlatform::isSystemDirectory(SystemPath path) {
  State& st = *state_;
  if (systemWide(path.text(), st.probe, st.scratch) != dos::kOk) return false;
  const DWORD attributes = ::GetFileAttributesW(st.probe);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsPlatform::systemFormOf(LogicPath path, char* buffer, std::size_t capacity) {
  // The logic's word for a folder came from the command tail: code page 437,
  // with the characters that code page lacks as escapes.
  State& st = *state_;
  const std::ptrdiff_t n = windows::wideFromBytes(path.text(), asText(st.probe), kWindowsPathUnits);
  return n >= 0 && windows::utf8FromWide(asText(st.probe), static_cast<std::size_t>(n), buffer, capacity) >= 0;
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

void prepareProcess() {
  // A standard handle the program was started without reads the end of
  // input at once, or takes output to nowhere.
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD std : which) {
    const HANDLE h = ::GetStdHandle(std);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    const HANDLE null = ::CreateFileW(L"NUL", std == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(std, null);
  }
}

bool runningProgramPath(char* buffer, std::size_t capacity) {
  wchar_t* path = new (std::nothrow) wchar_t[kWindowsPathUnits];
  if (!path) return false;
  const DWORD n = ::GetModuleFileNameW(nullptr, path, kWindowsPathUnits);
  const bool told = n > 0 && n < kWindowsPathUnits && windows::utf8FromWide(asText(path), n, buffer, capacity) >= 0;
  delete[] path;
  return told;
}

bool runningCommandTail(int, char**, char* tail, std::size_t capacity) {
  // Windows hands over the command line as one text; the tail is the real
  // one, as typed, with no rule needed to join arguments. It is the logic's
  // text: code page 437, with escapes for the characters that code page
  // lacks.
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
