#include "platform/windows_output.h"

#include <cstring>

#include "platform/windows_text.h"

namespace sfx::windows {

namespace {

int lastError() { return dosErrorFromWindows(::GetLastError()); }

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
  return dosErrorFromWindows(error);
}

}  // namespace

OutputFiles::OutputFiles() { ::InitializeCriticalSection(&lock_); }

OutputFiles::~OutputFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (files_[i].open) finish(i, false);
  }
  ::DeleteCriticalSection(&lock_);
}

void OutputFiles::removeTemporaries() {
  // Again for a file whose mark could not be set when it was made: it goes
  // by its name. The lock keeps the program's own thread from making or
  // placing one meanwhile; it is not left, as the process ends.
  ::EnterCriticalSection(&lock_);
  for (const File& file : files_) {
    if (!file.open) continue;
    markForRemoval(file.file, true);
    ::DeleteFileW(file.temporary);
  }
}

// The UTF-16 form of a member's path in `member_`, in the ordinary form:
// the destination, a separator if it ends in none, and the part below it,
// whose folders and name are code page 437 as the archive gives them (or
// UTF-8, from the records of ours).
// `belowAt` is where that part begins. Returns 0; 3 when it does not fit;
// 5 when the part below names what Windows would not store as named.
int OutputFiles::memberWide(const MemberPath& path, std::size_t& length, std::size_t& belowAt) {
  const std::ptrdiff_t d = wideFromUtf8(path.destination.text(), asText(member_), kWindowsPathUnits);
  if (d < 0) return dos::kPathNotFound;
  std::size_t n = static_cast<std::size_t>(d);
  if (n > 0 && !isSeparator(member_[n - 1]) && member_[n - 1] != L':' && path.below.text()[0] != '\0') {
    if (n + 1 >= kWindowsPathUnits) return dos::kPathNotFound;
    member_[n++] = L'\\';
  }
  belowAt = n;
  // The part below is code page 437, or UTF-8 from the records of ours,
  // which the logic has checked to be well formed.
  const std::ptrdiff_t b =
      path.below.encoding() == NameEncoding::Utf8
          ? wideFromUtf8(path.below.text(), asText(member_ + n), kWindowsPathUnits - n)
          : wideFromBytes(path.below.text(), asText(member_ + n), kWindowsPathUnits - n, false);
  if (b < 0) return dos::kPathNotFound;
  length = n + static_cast<std::size_t>(b);
  if (hasRefusedComponent(asText(member_ + belowAt), length - belowAt)) return dos::kAccessDenied;
  return dos::kOk;
}

// The attributes of the first `length` units of `member_`, or
// INVALID_FILE_ATTRIBUTES with the system's error. For a link, those of
// the link itself: Windows does not follow the last one.
DWORD OutputFiles::attributesOf(std::size_t length) {
  std::memcpy(probe_, member_, length * sizeof(wchar_t));
  probe_[length] = 0;
  if (!longFormIfNeeded(probe_, length, scratch_)) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesW(probe_);
}

// Each folder of the part below the destination, up to but not taking
// in `end`, must be a real folder: not a link or junction, not a file.
// Returns 0, 3 for a folder that is missing, 5 for one that is no folder.
int OutputFiles::checkFolders(std::size_t belowAt, std::size_t end) {
  for (std::size_t i = belowAt; i < end; ++i) {
    if (member_[i] != L'\\' || i == belowAt) continue;
    const DWORD a = attributesOf(i);
    if (a == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? dos::kPathNotFound
                                                                            : dosErrorFromWindows(error);
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return dos::kAccessDenied;
  }
  return dos::kOk;
}

// `member_`'s first `length` units, in the system's form, into `out`.
bool OutputFiles::memberForSystem(std::size_t length, wchar_t* out) {
  std::memcpy(out, member_, length * sizeof(wchar_t));
  out[length] = 0;
  return longFormIfNeeded(out, length, scratch_);
}

int OutputFiles::create(const MemberPath& path, int slot) {
  File& s = files_[slot];
  std::size_t length = 0, belowAt = 0;
  int code = memberWide(path, length, belowAt);
  if (code == dos::kOk) code = checkFolders(belowAt, length);
  if (code != dos::kOk) return code;

  // The target must be a file the user may replace: not a folder, and not a
  // read-only file. A link to a file in its place is replaced itself, never
  // what it names; a link to a folder (a junction among them) stands as a
  // folder, which Windows would not let a file replace.
  const DWORD attributes = attributesOf(length);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return dos::kAccessDenied;
  } else {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return dosErrorFromWindows(error);
  }
  if (!memberForSystem(length, s.target)) return dos::kPathNotFound;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    code = checkReplaceable(s.target);
    if (code != dos::kOk) return code;
  }

  // The new bytes go to a file of their own in the same folder, so that the
  // move that puts it in place stays on one volume.
  wchar_t suffix[48];
  HANDLE file = INVALID_HANDLE_VALUE;
  ::EnterCriticalSection(&lock_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int n = temporarySuffix(suffix, ::GetCurrentProcessId(), temporaryCounter_++);
    if (length + static_cast<std::size_t>(n) >= kWindowsPathUnits) {
      code = dos::kPathNotFound;
      break;
    }
    std::memcpy(member_ + length, suffix, (static_cast<std::size_t>(n) + 1) * sizeof(wchar_t));
    if (!memberForSystem(length + static_cast<std::size_t>(n), s.temporary)) {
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
      code = error == ERROR_FILE_NOT_FOUND ? dos::kPathNotFound : dosErrorFromWindows(error);
      break;
    }
    code = dos::kAccessDenied;
  }
  if (file != INVALID_HANDLE_VALUE) {
    s.open = true;
    s.file = file;
    code = dos::kOk;
  }
  ::LeaveCriticalSection(&lock_);
  return code;
}

int OutputFiles::finish(int slot, bool keep) {
  File* s = &files_[slot];
  if (!s->open) return dos::kGeneralFailure;
  ::EnterCriticalSection(&lock_);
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
  s->open = false;
  ::LeaveCriticalSection(&lock_);
  return code;
}

int writeAll(HANDLE file, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  while (written < count) {
    DWORD n = 0;
    if (!::WriteFile(file, bytes + written, count - written, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      // A full disk shows as a short count, as the logic expects of it.
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return dos::kOk;
      const int code = dosErrorFromWindows(error);
      return code == dos::kGeneralFailure ? dos::kWriteFault : code;
    }
    if (n == 0) break;
    written += n;
  }
  return dos::kOk;
}

int OutputFiles::placeWhole(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count,
                            const FILETIME* when, WholeOutputStep& failed) {
  failed = WholeOutputStep::Create;
  std::size_t length = 0, belowAt = 0;
  int code = memberWide(path, length, belowAt);
  if (code == dos::kOk) code = checkFolders(belowAt, length);
  if (code != dos::kOk) return code;
  if (!memberForSystem(length, probe_)) return dos::kPathNotFound;
  // Only where nothing stands at the name (a link there counts as taken).
  ::EnterCriticalSection(&lock_);
  const HANDLE file = ::CreateFileW(probe_, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ::LeaveCriticalSection(&lock_);
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return dos::kFileExists;
    return error == ERROR_FILE_NOT_FOUND ? dos::kPathNotFound : dosErrorFromWindows(error);
  }
  markForRemoval(file, true);
  failed = WholeOutputStep::Write;
  std::uint32_t written = 0;
  code = writeAll(file, bytes, count, written);
  if (code == dos::kOk && written < count) code = dos::kWriteFault;
  if (code == dos::kOk && when != nullptr) ::SetFileTime(file, nullptr, when, when);
  if (code == dos::kOk) {
    failed = WholeOutputStep::Close;
    if (!markForRemoval(file, false)) code = dos::kWriteFault;
  }
  if (!::CloseHandle(file) && code == dos::kOk) code = dos::kWriteFault;
  if (code != dos::kOk) ::DeleteFileW(probe_);
  ::LeaveCriticalSection(&lock_);
  return code;
}

void OutputFiles::makeFolder(const MemberPath& path) {
  std::size_t length = 0, belowAt = 0;
  if (memberWide(path, length, belowAt) != dos::kOk) return;
  if (path.below.text()[0] == '\0') {
    // The destination is the user's own word: every missing folder on the
    // way to it is made, whatever stands there.
    while (length > 0 && isSeparator(member_[length - 1])) --length;
    for (std::size_t i = 1; i <= length; ++i) {
      if (i < length && !isSeparator(member_[i])) continue;
      if (member_[i - 1] == L':' || isSeparator(member_[i - 1])) continue;  // a drive or a root
      if (memberForSystem(i, probe_)) ::CreateDirectoryW(probe_, nullptr);
    }
    return;
  }
  // The last folder below the destination, inside real folders only.
  if (checkFolders(belowAt, length) != dos::kOk) return;
  if (memberForSystem(length, probe_)) ::CreateDirectoryW(probe_, nullptr);
}

bool OutputFiles::exists(const MemberPath& path) {
  std::size_t length = 0, belowAt = 0;
  if (memberWide(path, length, belowAt) != dos::kOk || checkFolders(belowAt, length) != dos::kOk) {
    return false;
  }
  // A link to a file is a file; a link to a folder stands as a folder.
  const DWORD a = attributesOf(length);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace sfx::windows
