// The Windows platform layer on the system itself (under wine in CI): long
// paths, names Windows would turn into devices, output put in place only when
// kept, read-only and folder targets, local dates, names outside code page
// 437, keys and console bytes through pipes, and the error codes of opens.
// What wine cannot show, a real console, is tested through the layer's
// text rules (tests/unit/windows_text_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows_platform.h"
#include "platform/windows_text.h"

namespace sfx {
namespace {

// The UTF-8 form of a UTF-16 text: the system's form of a path.
std::string utf8Of(const std::wstring& wide) {
  std::string bytes(wide.size() * 3 + 1, '\0');
  const std::ptrdiff_t n =
      windows::utf8FromWide(reinterpret_cast<const char16_t*>(wide.c_str()), wide.size(), bytes.data(), bytes.size());
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// The code page 437 form of a UTF-16 text: the logic's form, as the command
// tail gives it.
std::string logicOf(const std::wstring& wide) {
  std::string bytes(wide.size() * 8 + 1, '\0');
  const std::ptrdiff_t n =
      windows::bytesFromWide(reinterpret_cast<const char16_t*>(wide.c_str()), wide.size(), bytes.data(), bytes.size());
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// A fresh folder under the temporary folder, in UTF-8 with a '\' behind it,
// removed with what is in it when the test ends.
class Folder {
 public:
  Folder() {
    wchar_t base[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, base);
    wide_ = std::wstring(base) + L"sfxwin" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter_++);
    ::CreateDirectoryW(wide_.c_str(), nullptr);
    path_ = utf8Of(wide_) + "\\";
  }
  ~Folder() { removeTree(L"\\\\?\\" + wide_); }
  const std::string& path() const { return path_; }
  std::wstring wide(const std::wstring& rel = L"") const { return wide_ + L"\\" + rel; }

 private:
  static void removeTree(const std::wstring& dir) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = dir + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          removeTree(path);
        } else {
          ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          ::DeleteFileW(path.c_str());
        }
      } while (::FindNextFileW(find, &entry));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(dir.c_str());
  }

  static inline int counter_ = 0;
  std::wstring wide_;
  std::string path_;
};

HostOptions quiet() {
  HostOptions options;
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  return options;
}

// A member's path: below folder `f`, `below` as the archive gives it.
MemberPath member(const Folder& f, const std::string& below) {
  return {SystemPath(f.path().c_str()), LogicPath(below.c_str())};
}

// Writes `content` to member `below` of `f` through the platform and keeps it.
int writeThrough(WindowsPlatform& p, const Folder& f, const std::string& below, const std::string& content,
                 bool keep = true) {
  Handle h = kNoHandle;
  const int code = p.createOutput(member(f, below), h);
  if (code != dos::kOk) return code;
  std::uint32_t written = 0;
  p.write(h, reinterpret_cast<const std::uint8_t*>(content.data()), static_cast<std::uint32_t>(content.size()),
          written);
  return p.finishOutput(h, keep);
}

std::string readThrough(WindowsPlatform& p, const std::string& path) {
  Handle h = kNoHandle;
  if (p.openForReading(SystemPath(path.c_str()), h) != dos::kOk) return "(cannot open)";
  std::string content(1 << 16, '\0');
  std::uint32_t got = 0;
  p.read(h, reinterpret_cast<std::uint8_t*>(content.data()), static_cast<std::uint32_t>(content.size()), got);
  p.close(h);
  content.resize(got);
  return content;
}

std::size_t entriesIn(const std::wstring& dir) {
  std::size_t n = 0;
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((dir + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = entry.cFileName;
    n += name != L"." && name != L"..";
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return n;
}

// The names in `dir` (which ends in '\\'), sorted.
std::vector<std::wstring> namesIn(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((dir + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsPlatform, PathsLongerThanTheOrdinaryLimit) {
  Folder f;
  WindowsPlatform p(quiet());
  std::string below;
  for (int i = 0; i < 12; ++i) {
    below += std::string(30, static_cast<char>('a' + i));
    p.makeDirectory(member(f, below));
    below += "\\";
  }
  below += "LAST.TXT";
  ASSERT_GT(f.path().size() + below.size(), 300u);
  EXPECT_EQ(writeThrough(p, f, below, "deep"), dos::kOk);
  EXPECT_TRUE(p.fileExists(member(f, below)));
  EXPECT_EQ(readThrough(p, f.path() + below), "deep");
  // A destination as long, made whole by itself.
  const std::string destination = f.path() + below.substr(0, below.size() - 8) + "more\\and\\more\\";
  p.makeDirectory({SystemPath(destination.c_str()), LogicPath("")});
  EXPECT_TRUE(p.isSystemDirectory(SystemPath(destination.c_str())));
}

TEST(WindowsPlatform, NamesWindowsWouldChangeAreNeverMade) {
  Folder f;
  WindowsPlatform p(quiet());
  for (const char* name : {"CON", "nul.txt", "COM1", "LPT9.DAT", "AUX", "TRAIL.", "TRAIL ", "A.TXT:stream", "A*.TXT"}) {
    EXPECT_EQ(writeThrough(p, f, name, "x"), dos::kAccessDenied) << name;
    EXPECT_FALSE(p.fileExists(member(f, name))) << name;
    p.makeDirectory(member(f, name));
  }
  p.makeDirectory(member(f, "PRN"));
  EXPECT_EQ(writeThrough(p, f, "PRN\\A.TXT", "x"), dos::kAccessDenied);
  EXPECT_EQ(entriesIn(f.wide()), 0u);
}

TEST(WindowsPlatform, OutputTakesThePlaceOfTheTargetOnlyWhenKept) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::string path = f.path() + "A.TXT";
  ASSERT_EQ(writeThrough(p, f, "A.TXT", "old"), dos::kOk);
  EXPECT_EQ(writeThrough(p, f, "A.TXT", "dropped", false), dos::kOk);
  EXPECT_EQ(readThrough(p, path), "old");
  EXPECT_EQ(writeThrough(p, f, "A.TXT", "new"), dos::kOk);
  EXPECT_EQ(readThrough(p, path), "new");
  EXPECT_EQ(entriesIn(f.wide()), 1u);  // no partial file left beside it
}

TEST(WindowsPlatform, OutputIsWrittenUnderANameOfTheProcessAndACount) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::wstring process = std::to_wstring(::GetCurrentProcessId());
  Handle a = kNoHandle, b = kNoHandle;
  ASSERT_EQ(p.createOutput(member(f, "A.TXT"), a), dos::kOk);
  ASSERT_EQ(p.createOutput(member(f, "B.TXT"), b), dos::kOk);
  EXPECT_EQ(namesIn(f.wide()),
            (std::vector<std::wstring>{L"A.TXT." + process + L"-0.partial", L"B.TXT." + process + L"-1.partial"}));
  EXPECT_EQ(p.finishOutput(a, true), dos::kOk);
  EXPECT_EQ(p.finishOutput(b, false), dos::kOk);
  EXPECT_EQ(namesIn(f.wide()), std::vector<std::wstring>{L"A.TXT"});
}

TEST(WindowsPlatform, ReadOnlyFilesAndFoldersAreNotReplaced) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::string path = f.path() + "RO.TXT";
  ASSERT_EQ(writeThrough(p, f, "RO.TXT", "keep"), dos::kOk);
  ASSERT_TRUE(::SetFileAttributesW(f.wide(L"RO.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(writeThrough(p, f, "RO.TXT", "new"), dos::kAccessDenied);
  EXPECT_EQ(readThrough(p, path), "keep");
  p.makeDirectory(member(f, "DIR"));
  EXPECT_EQ(writeThrough(p, f, "DIR", "x"), dos::kAccessDenied);
  EXPECT_FALSE(p.fileExists(member(f, "DIR")));
  EXPECT_TRUE(p.isSystemDirectory(SystemPath((f.path() + "DIR").c_str())));
  // A file where a folder of the member's path should be.
  EXPECT_EQ(writeThrough(p, f, "RO.TXT\\A.TXT", "x"), dos::kAccessDenied);
}

// Another program that holds the target open without sharing it (an editor,
// a running program), or that opens it while the member is written, keeps
// the file from being replaced: refused as access denied, at the create or
// at the final move, the target as it was and nothing left beside it. A
// handle of this process stands for the other program: sharing is checked
// for every handle alike.
TEST(WindowsPlatform, ATargetHeldOpenIsRefusedAndKept) {
  Folder f;
  WindowsPlatform p(quiet());
  ASSERT_EQ(writeThrough(p, f, "HELD.TXT", "held"), dos::kOk);
  const std::wstring target = f.wide(L"HELD.TXT");
  for (const DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    const HANDLE other = ::CreateFileW(target.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(writeThrough(p, f, "HELD.TXT", "new"), dos::kAccessDenied) << share;
    ::CloseHandle(other);
  }
  // Opened by the other program once the output is made.
  Handle h = kNoHandle;
  ASSERT_EQ(p.createOutput(member(f, "HELD.TXT"), h), dos::kOk);
  std::uint32_t written = 0;
  p.write(h, reinterpret_cast<const std::uint8_t*>("new"), 3, written);
  const HANDLE other = ::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(p.finishOutput(h, true), dos::kAccessDenied);
  ::CloseHandle(other);
  EXPECT_EQ(readThrough(p, f.path() + "HELD.TXT"), "held");
  EXPECT_EQ(entriesIn(f.wide()), 1u);
  // Held open with everything shared, it does not stand in the way.
  const HANDLE reader = ::CreateFileW(target.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_EQ(p.createOutput(member(f, "HELD.TXT"), h), dos::kOk);
  ::CloseHandle(reader);
  EXPECT_EQ(p.finishOutput(h, true), dos::kOk);
  EXPECT_EQ(readThrough(p, f.path() + "HELD.TXT"), "");
}

// The file being written is marked to go when its handle closes, so that
// the end of the process, however it comes, removes it: here the end that
// End task gives, which runs none of the program's own code. The child that
// ends is this test run again; it finds the folder to write in by its name
// in the environment.
TEST(WindowsPlatform, AnEndedProcessLeavesNoFileBeingWritten) {
  constexpr const wchar_t* kFolderVariable = L"SFX_TEST_ENDED_FOLDER";
  wchar_t given[MAX_PATH + 1];
  const DWORD n = ::GetEnvironmentVariableW(kFolderVariable, given, MAX_PATH + 1);
  const bool child = n > 0 && n <= MAX_PATH;
  std::optional<Folder> f;
  if (!child) {
    f.emplace();
    ::SetEnvironmentVariableW(kFolderVariable, f->wide().c_str());
  }
  const std::string dir = child ? utf8Of(given) : f->path();
  EXPECT_EXIT(
      {
        WindowsPlatform p(quiet());
        Handle h = kNoHandle;
        if (p.createOutput({SystemPath(dir.c_str()), LogicPath("A.TXT")}, h) != dos::kOk) ::ExitProcess(1);
        std::uint32_t written = 0;
        p.write(h, reinterpret_cast<const std::uint8_t*>("partly"), 6, written);
        ::TerminateProcess(::GetCurrentProcess(), 3);
      },
      ::testing::ExitedWithCode(3), "");
  ::SetEnvironmentVariableW(kFolderVariable, nullptr);
  EXPECT_EQ(entriesIn(f->wide()), 0u);
}

TEST(WindowsPlatform, DateAndTimeAreLocal) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::uint16_t date = (45 << 9) | (7 << 5) | 14;      // 2025-07-14
  const std::uint16_t time = (13 << 11) | (14 << 5) | 15;    // 13:14:30
  Handle h = kNoHandle;
  ASSERT_EQ(p.createOutput(member(f, "DATED.TXT"), h), dos::kOk);
  p.setDateTime(h, date, time);
  ASSERT_EQ(p.finishOutput(h, true), dos::kOk);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(::GetFileAttributesExW(f.wide(L"DATED.TXT").c_str(), GetFileExInfoStandard, &data));
  SYSTEMTIME universal, local;
  ASSERT_TRUE(::FileTimeToSystemTime(&data.ftLastWriteTime, &universal));
  ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local));
  EXPECT_EQ(local.wYear, 2025);
  EXPECT_EQ(local.wMonth, 7);
  EXPECT_EQ(local.wDay, 14);
  EXPECT_EQ(local.wHour, 13);
  EXPECT_EQ(local.wMinute, 14);
  EXPECT_EQ(local.wSecond, 30);
}

// Fields out of their range carry over into the next larger one, as on
// Linux (the table of cases for both is in the end-to-end tests).
TEST(WindowsPlatform, ImpossibleDatesCarryOver) {
  struct Case {
    std::uint16_t date, time;
    WORD year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {(45 << 9) | (13 << 5) | 1, (12 << 11), 2026, 1, 1, 12, 0, 0},             // month 13
      {(45 << 9) | (2 << 5) | 31, (12 << 11), 2025, 3, 3, 12, 0, 0},             // 31 February
      {(45 << 9) | (7 << 5) | 14, (24 << 11), 2025, 7, 15, 0, 0, 0},             // 24:00
      {(45 << 9) | (7 << 5) | 0, (12 << 11) | (60 << 5) | 31, 2025, 6, 30, 13, 1, 2},  // day 0, 12:60:62
  };
  Folder f;
  WindowsPlatform p(quiet());
  for (const Case& c : cases) {
    Handle h = kNoHandle;
    ASSERT_EQ(p.createOutput(member(f, "DATED.TXT"), h), dos::kOk);
    p.setDateTime(h, c.date, c.time);
    ASSERT_EQ(p.finishOutput(h, true), dos::kOk);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExW(f.wide(L"DATED.TXT").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME universal, local;
    ASSERT_TRUE(::FileTimeToSystemTime(&data.ftLastWriteTime, &universal));
    ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local));
    const WORD got[] = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    const WORD want[] = {c.year, c.month, c.day, c.hour, c.minute, c.second};
    EXPECT_TRUE(std::equal(std::begin(got), std::end(got), std::begin(want))) << std::hex << c.date << " " << c.time;
  }
}

TEST(WindowsPlatform, NamesOutsideCodePage437) {
  Folder f;
  WindowsPlatform p(quiet());
  // A destination of the user's with a name the code page lacks, as the
  // command tail gives it, and a member name of the code page's own (0x81 is
  // u with diaeresis).
  const std::string word = logicOf(f.wide(L"\u674E"));
  EXPECT_EQ(word.substr(word.size() - 6), "<674E>");
  char destination[4096];
  ASSERT_TRUE(p.systemFormOf(LogicPath(word.c_str()), destination, sizeof destination));
  EXPECT_EQ(std::string(destination), f.path() + "\xE6\x9D\x8E");
  p.makeDirectory({SystemPath(destination), LogicPath("")});
  Handle h = kNoHandle;
  ASSERT_EQ(p.createOutput({SystemPath(destination), LogicPath("M\x81LLER.TXT")}, h), dos::kOk);
  ASSERT_EQ(p.finishOutput(h, true), dos::kOk);
  EXPECT_NE(::GetFileAttributesW(f.wide(L"\u674E\\M\u00FCLLER.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
  // A name from an archive is code page 437 alone: no escape in it is read.
  ASSERT_EQ(p.createOutput({SystemPath(destination), LogicPath("<674E>")}, h), dos::kAccessDenied);
}

TEST(WindowsPlatform, ErrorCodesOfOpens) {
  Folder f;
  WindowsPlatform p(quiet());
  Handle h = kNoHandle;
  EXPECT_EQ(p.openForReading(SystemPath((f.path() + "MISSING.TXT").c_str()), h), dos::kFileNotFound);
  EXPECT_EQ(p.openForReading(SystemPath((f.path() + "NO\\MISSING.TXT").c_str()), h), dos::kPathNotFound);
  EXPECT_EQ(p.openForReading(SystemPath(f.path().c_str()), h), dos::kAccessDenied);
  // A missing folder on the way tells the run to make it.
  EXPECT_EQ(writeThrough(p, f, "NEW\\A.TXT", "a"), dos::kPathNotFound);
  p.makeDirectory(member(f, "NEW"));
  EXPECT_EQ(writeThrough(p, f, "NEW\\A.TXT", "a"), dos::kOk);
}

TEST(WindowsPlatform, ReadsPastTheEndAndSeeksThatStop) {
  Folder f;
  WindowsPlatform p(quiet());
  ASSERT_EQ(writeThrough(p, f, "TEN.BIN", "0123456789"), dos::kOk);
  Handle h = kNoHandle;
  ASSERT_EQ(p.openForReading(SystemPath((f.path() + "TEN.BIN").c_str()), h), dos::kOk);
  std::uint8_t buffer[16];
  std::uint32_t got = 0;
  EXPECT_EQ(p.seek(h, 8, SeekOrigin::FromStart), 8u);
  EXPECT_EQ(p.read(h, buffer, 16, got), dos::kOk);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::memcmp(buffer, "89", 2), 0);
  EXPECT_EQ(p.seek(h, 0x1FFFFFFFFLL, SeekOrigin::FromCurrent), 0xFFFFFFFFu);
  EXPECT_EQ(p.read(h, buffer, 16, got), dos::kOk);
  EXPECT_EQ(got, 0u);
  p.close(h);
}

// Standard input and output on pipes, as when the program is redirected:
// keys are bytes, read one at a time and echoed; console bytes go out as
// they are, the bar's blocks among them.
TEST(WindowsPlatform, KeysAndConsoleThroughPipes) {
  HANDLE keysRead, keysWrite, outRead, outWrite;
  ASSERT_TRUE(::CreatePipe(&keysRead, &keysWrite, nullptr, 0));
  ASSERT_TRUE(::CreatePipe(&outRead, &outWrite, nullptr, 1 << 16));
  DWORD n = 0;
  ::WriteFile(keysWrite, "xY", 2, &n, nullptr);
  ::CloseHandle(keysWrite);
  const HANDLE savedIn = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE savedOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, keysRead);
  ::SetStdHandle(STD_OUTPUT_HANDLE, outWrite);
  {
    WindowsPlatform p;
    for (std::uint8_t byte : {static_cast<std::uint8_t>(' '), std::uint8_t{0xB0}, std::uint8_t{0xDB},
                              std::uint8_t{'\b'}}) {
      p.writeConsole(byte);
    }
    EXPECT_EQ(p.readKey(), 'x');
    EXPECT_EQ(p.readKey(), 'Y');
    EXPECT_EQ(p.readKey(), -1);
  }
  ::SetStdHandle(STD_INPUT_HANDLE, savedIn);
  ::SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
  ::CloseHandle(outWrite);
  char out[64];
  ASSERT_TRUE(::ReadFile(outRead, out, sizeof out, &n, nullptr));
  EXPECT_EQ(std::string(out, n), " \xB0\xDB\bxY");
  ::CloseHandle(outRead);
  ::CloseHandle(keysRead);
}

TEST(WindowsPlatform, OwnPathAndCommandTail) {
  WindowsPlatform p(quiet());
  char own[4096];
  ASSERT_TRUE(p.ownFilePath(own, sizeof own));
  wchar_t wide[4096];
  const DWORD n = ::GetModuleFileNameW(nullptr, wide, 4096);
  EXPECT_EQ(std::string(own), utf8Of(std::wstring(wide, n)));
  char tail[kCommandTailBytes];
  ASSERT_TRUE(runningCommandTail(0, nullptr, tail, sizeof tail));
  const std::wstring rest(reinterpret_cast<const wchar_t*>(
      windows::commandTailOf(reinterpret_cast<const char16_t*>(::GetCommandLineW()))));
  EXPECT_EQ(std::string(tail), logicOf(rest) + "\r");
  EXPECT_FALSE(runningCommandTail(0, nullptr, tail, 1));
}

}  // namespace
}  // namespace sfx
