// The tool's host services on Windows. Paths and arguments are UTF-8, as on
// Linux and as the run's Windows platform takes a SystemPath, so that one
// path serves both.
#include "platform/host_files.h"

// windows.h first: the others build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/dos_date_time.h"
#include "platform/host_options.h"
#include "platform/windows_platform.h"
#include "platform/windows_text.h"

namespace sfx {

namespace {

// The least room a file is read into, for one that tells a size of 0.
constexpr std::size_t kLeastRoom = 4096;

// 100 ns ticks from 1601-01-01, where file times count from, to 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;

std::string bytesOf(const wchar_t* text, std::size_t length) {
  std::string bytes(length * 3 + 1, '\0');
  const std::ptrdiff_t n =
      windows::utf8FromWide(reinterpret_cast<const char16_t*>(text), length, bytes.data(), bytes.size());
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// The system's reason for the last failure, in a few words.
std::string reason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = n == 0 ? "error " + std::to_string(error) : bytesOf(text, n);
  if (text) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                            words.back() == ' ')) {
    words.pop_back();
  }
  return words;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD error) {
  throw HostError(what + " " + path + ": " + reason(error));
}

// The system's form of `path`; throws when it has none.
std::unique_ptr<wchar_t[]> systemPath(const std::string& path) {
  std::unique_ptr<wchar_t[]> wide(new wchar_t[kWindowsPathUnits]);
  if (path.find('\0') != std::string::npos || !systemPathOf(path.c_str(), wide.get())) {
    fail("cannot use the path", path, ERROR_BAD_PATHNAME);
  }
  return wide;
}

struct File {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~File() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Where the last component of `path` begins.
std::size_t lastComponentAt(const std::string& path) {
  std::size_t at = path.size();
  while (at > 0 && !isSeparator(path[at - 1]) && !(at == 2 && path[1] == ':')) --at;
  return at;
}

}  // namespace

PathKind entryKind(const std::string& path) {
  // Windows does not follow a last link for its attributes.
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return PathKind::Other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
  return PathKind::Regular;
}

PathKind pathKind(const std::string& path) {
  const std::unique_ptr<wchar_t[]> wide = systemPath(path);
  // A device name (NUL, CON, ...) names no file, whatever folder it is in.
  if (windows::hasRefusedComponent(reinterpret_cast<const char16_t*>(wide.get()), std::wcslen(wide.get()))) {
    return PathKind::Other;
  }
  const DWORD attributes = ::GetFileAttributesW(wide.get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
  return PathKind::Regular;
}

std::uint64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(systemPath(path).get(), GetFileExInfoStandard, &data)) {
    fail("cannot read", path, ::GetLastError());
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::time_t fileModificationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(systemPath(path).get(), GetFileExInfoStandard, &data)) {
    fail("cannot read", path, ::GetLastError());
  }
  const std::int64_t ticks = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                             data.ftLastWriteTime.dwLowDateTime;
  return static_cast<std::time_t>((ticks - kUnixEpochInFileTime) / 10000000);
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  File in;
  in.handle = ::CreateFileW(systemPath(path).get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in.handle == INVALID_HANDLE_VALUE) fail("cannot open", path, ::GetLastError());
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk(65536);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(in.handle, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr)) {
      fail("cannot read", path, ::GetLastError());
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  return bytes;
}

FileContent readFileUpTo(const std::string& path, std::size_t limit) { return readFileRange(path, 0, limit); }

FileContent readFileRange(const std::string& path, std::uint64_t offset, std::size_t limit) {
  File in;
  in.handle = ::CreateFileW(systemPath(path).get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in.handle == INVALID_HANDLE_VALUE) fail("cannot open", path, ::GetLastError());
  FILETIME written;
  LARGE_INTEGER told;
  if (!::GetFileTime(in.handle, nullptr, nullptr, &written) || !::GetFileSizeEx(in.handle, &told)) {
    fail("cannot read", path, ::GetLastError());
  }
  LARGE_INTEGER start;
  start.QuadPart = static_cast<LONGLONG>(offset);
  if (offset != 0 && !::SetFilePointerEx(in.handle, start, nullptr, FILE_BEGIN)) {
    fail("cannot read", path, ::GetLastError());
  }
  FileContent content;
  const std::int64_t ticks = (static_cast<std::int64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  content.modified = static_cast<std::time_t>((ticks - kUnixEpochInFileTime) / 10000000);
  // Room for what the size tells, and one byte more to see the end (the
  // room is zeroed before it is read into, so no more than that); a file
  // that holds more than it tells gets more room as it comes.
  const std::size_t most = limit + 1;
  const std::uint64_t whole = told.QuadPart > 0 ? static_cast<std::uint64_t>(told.QuadPart) : 0;
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(whole > offset ? whole - offset : 0, most));
  std::vector<std::uint8_t>& bytes = content.bytes;
  bytes.resize(std::min(most, std::max<std::size_t>(size + 1, kLeastRoom)));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have == most) break;
      bytes.resize(std::min(most, have * 2));
    }
    const std::size_t want = std::min<std::size_t>(bytes.size() - have, 1u << 30);
    DWORD n = 0;
    if (!::ReadFile(in.handle, bytes.data() + have, static_cast<DWORD>(want), &n, nullptr)) {
      fail("cannot read", path, ::GetLastError());
    }
    if (n == 0) break;
    have += n;
  }
  bytes.resize(have);
  if (bytes.capacity() - have > have / 8 + 65536) bytes.shrink_to_fit();
  return content;
}

unsigned availableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

struct NewFile::State {
  std::string path;
  std::unique_ptr<wchar_t[]> temporary;
  HANDLE file = INVALID_HANDLE_VALUE;

  ~State() {
    // Never committed: marked to go when closed, it goes now.
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
};

namespace {

// Marks `file` to be removed once its last handle closes (true), or takes
// the mark back (false).
bool markForRemoval(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

}  // namespace

NewFile::NewFile(const std::string& path, bool) : state_(new State) {
  // Windows has no mode bits: any file may be run whose name says so.
  State& st = *state_;
  st.path = path;
  const PathKind standing = entryKind(path);
  if (standing != PathKind::Missing && standing != PathKind::Regular) {
    throw HostError("cannot write " + path + ": it is not a regular file");
  }
  // The bytes go to a file beside the target, marked from the start to go
  // when it closes: whatever ends the program before the commit, it leaves
  // nothing behind.
  const std::string start = joinPath(dirName(path), "." + baseName(path));
  for (unsigned attempt = 0; st.file == INVALID_HANDLE_VALUE; ++attempt) {
    st.temporary = systemPath(start + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt));
    st.file = ::CreateFileW(st.temporary.get(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (st.file == INVALID_HANDLE_VALUE && (error != ERROR_FILE_EXISTS || attempt == 100)) {
      fail("cannot create a file beside", path, error);
    }
  }
  if (!markForRemoval(st.file, true)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(st.file);
    st.file = INVALID_HANDLE_VALUE;
    ::DeleteFileW(st.temporary.get());
    fail("cannot create a file beside", path, error);
  }
}

NewFile::~NewFile() = default;

void NewFile::write(const std::uint8_t* bytes, std::size_t count) {
  State& st = *state_;
  while (count > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
    if (!::WriteFile(st.file, bytes, want, &n, nullptr)) fail("cannot write", st.path, ::GetLastError());
    bytes += n;
    count -= n;
  }
}

void NewFile::commit() {
  State& st = *state_;
  DWORD error = ERROR_SUCCESS;
  if (!::FlushFileBuffers(st.file) || !markForRemoval(st.file, false)) error = ::GetLastError();
  const HANDLE file = st.file;
  st.file = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(file) && error == ERROR_SUCCESS) error = ::GetLastError();
  if (error == ERROR_SUCCESS &&
      !::MoveFileExW(st.temporary.get(), systemPath(st.path).get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    ::DeleteFileW(st.temporary.get());
    fail("cannot write", st.path, error);
  }
}

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable) {
  NewFile file(path, executable);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

FolderListing listFolder(const std::string& dir) {
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(systemPath(joinPath(dir, "*")).get(), &entry);
  if (find == INVALID_HANDLE_VALUE) fail("cannot list folder", dir, ::GetLastError());
  FolderListing listing;
  do {
    const std::string name = bytesOf(entry.cFileName, std::wcslen(entry.cFileName));
    if (name == "." || name == "..") continue;
    // The entry itself, never what a link or junction names.
    const DWORD a = entry.dwFileAttributes;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      listing.links.push_back(name);
    } else if ((a & FILE_ATTRIBUTE_DEVICE) != 0) {
      listing.others.push_back(name);
    } else if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      listing.folders.push_back(name);
    } else {
      listing.files.push_back({name, (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
    }
  } while (::FindNextFileW(find, &entry));
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  if (error != ERROR_NO_MORE_FILES) fail("cannot list folder", dir, error);
  std::sort(listing.files.begin(), listing.files.end());
  for (std::vector<std::string>* names : {&listing.folders, &listing.links, &listing.others}) {
    std::sort(names->begin(), names->end());
  }
  return listing;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  File file;
  file.handle = ::CreateFileW(systemPath(path).get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (file.handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file.handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string ownExecutablePath() {
  std::vector<char> buffer(kWindowsPathUnits * 8);
  if (!runningProgramPath(buffer.data(), buffer.size())) throw HostError("cannot find the running program's own file");
  return buffer.data();
}

std::string joinPath(const std::string& dir, const std::string& name) {
  // '/' as on Linux, which Windows takes as well as '\\': the tool's
  // messages show the paths it walks the same on either system.
  if (!dir.empty() && (isSeparator(dir.back()) || (dir.size() == 2 && dir[1] == ':'))) return dir + name;
  return dir + "/" + name;
}

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && isSeparator(p.back()) && !(p.size() == 3 && p[1] == ':')) p.pop_back();
  if (p.size() > 1 && isSeparator(p.back())) return p;  // a root
  return p.substr(lastComponentAt(p));
}

std::string dirName(const std::string& path) {
  const std::size_t at = lastComponentAt(path);
  if (at == 0) return ".";
  std::string dir = path.substr(0, at);
  // The separator in front of the last component goes, unless it is a root's.
  const bool root = dir.size() == 1 || (dir.size() == 3 && dir[1] == ':') || (dir.size() == 2 && dir[1] == ':');
  if (!root && isSeparator(dir.back())) dir.pop_back();
  return dir;
}

bool localTimeOf(std::time_t t, std::tm& out) {
  // The system's zone, as the run's platform reads dates: the C library's
  // localtime would take a TZ it does not know (as wine, MSYS2 and Cygwin
  // set it) for UTC with rules of its own.
  // File times count from 1601; the system breaks them down up to 30827.
  if (t < -kUnixEpochInFileTime / 10000000 || t > 900000000000) return false;
  const std::int64_t ticks = static_cast<std::int64_t>(t) * 10000000 + kUnixEpochInFileTime;
  FILETIME moment;
  moment.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFF);
  moment.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  SYSTEMTIME universal, local;
  if (!::FileTimeToSystemTime(&moment, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return false;
  }
  out = std::tm{};
  out.tm_year = local.wYear - 1900;
  out.tm_mon = local.wMonth - 1;
  out.tm_mday = local.wDay;
  out.tm_hour = local.wHour;
  out.tm_min = local.wMinute;
  out.tm_sec = local.wSecond;
  out.tm_wday = local.wDayOfWeek;
  out.tm_yday = static_cast<int>((civilSeconds(local.wYear, local.wMonth, local.wDay, 0, 0, 0) -
                                  civilSeconds(local.wYear, 1, 1, 0, 0, 0)) / 86400);
  out.tm_isdst = -1;
  return true;
}

std::string refusedNameReason(const std::string& below) {
  std::unique_ptr<char16_t[]> wide(new char16_t[kWindowsPathUnits]);
  const std::ptrdiff_t n = windows::wideFromBytes(below.c_str(), wide.get(), kWindowsPathUnits, false);
  std::size_t at = 0, count = 0;
  if (n < 0) return {};
  switch (windows::refusedComponentOf(wide.get(), static_cast<std::size_t>(n), at, count)) {
    case windows::NameRefusal::None:
      return {};
    case windows::NameRefusal::Device: {
      // The device's name, in capitals: letters, digits and '$' alone, so
      // it is safe to show.
      const std::size_t base = windows::deviceBaseLength(wide.get() + at, count);
      std::wstring device(reinterpret_cast<const wchar_t*>(wide.get() + at), base);
      for (wchar_t& c : device) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 0x20) : c;
      return "Windows keeps the name " + bytesOf(device.c_str(), device.size()) + " for a device";
    }
    case windows::NameRefusal::DotOrBlankAtEnd:
      return "Windows would drop the dot or blank at the end of a name";
    case windows::NameRefusal::Stream:
      return "a ':' in a Windows name names a stream of a file";
    case windows::NameRefusal::Character:
      return "Windows names cannot hold control characters or any of < > \" | ? *";
  }
  return {};
}

std::vector<std::string> programArguments(int, char**) {
  // Bytes go to and from the standard streams as they are.
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // The arguments in UTF-8, from the command line as Windows keeps it.
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words && i < count; ++i) arguments.push_back(bytesOf(words[i], std::wcslen(words[i])));
  if (words) ::LocalFree(words);
  return arguments;
}

const char* hostSystem() { return "windows"; }

}  // namespace sfx
