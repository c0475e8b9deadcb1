// The Windows platform layer on the system itself (under wine in CI): long
// paths, names Windows would turn into devices, output put in place only when
// kept, read-only and folder targets, local dates, names outside code page
// 437, keys and console bytes through pipes, and the error codes of opens.
// What wine cannot show, a real console, is tested through the layer's
// text rules (tests/unit/windows_text_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/windows_platform.h"
#include "platform/windows_text.h"

namespace sfx {
namespace {

// The byte form of a UTF-16 text.
std::string bytesOf(const std::wstring& wide) {
  std::string bytes(wide.size() * 8 + 1, '\0');
  const std::ptrdiff_t n =
      windows::bytesFromWide(reinterpret_cast<const char16_t*>(wide.c_str()), wide.size(), bytes.data(), bytes.size());
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

// A fresh folder under the temporary folder, in byte form with a '\' behind
// it, removed with what is in it when the test ends.
class Folder {
 public:
  Folder() {
    wchar_t base[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, base);
    wide_ = std::wstring(base) + L"sfxwin" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter_++);
    ::CreateDirectoryW(wide_.c_str(), nullptr);
    path_ = bytesOf(wide_) + "\\";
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

// Writes `content` to `path` through the platform and keeps it.
int writeThrough(WindowsPlatform& p, const std::string& path, const std::string& content, bool keep = true) {
  Handle h = kNoHandle;
  const int code = p.createOutput(path.c_str(), h);
  if (code != dos::kOk) return code;
  std::uint32_t written = 0;
  p.write(h, reinterpret_cast<const std::uint8_t*>(content.data()), static_cast<std::uint32_t>(content.size()),
          written);
  return p.finishOutput(h, keep);
}

std::string readThrough(WindowsPlatform& p, const std::string& path) {
  Handle h = kNoHandle;
  if (p.openForReading(path.c_str(), h) != dos::kOk) return "(cannot open)";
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

TEST(WindowsPlatform, PathsLongerThanTheOrdinaryLimit) {
  Folder f;
  WindowsPlatform p(quiet());
  std::string path = f.path();
  for (int i = 0; i < 12; ++i) {
    path += std::string(30, static_cast<char>('a' + i));
    p.makeDirectory(path.c_str());
    path += "\\";
  }
  path += "LAST.TXT";
  ASSERT_GT(path.size(), 300u);
  EXPECT_EQ(writeThrough(p, path, "deep"), dos::kOk);
  EXPECT_TRUE(p.fileExists(path.c_str()));
  EXPECT_EQ(readThrough(p, path), "deep");
}

TEST(WindowsPlatform, NamesWindowsWouldChangeAreNeverMade) {
  Folder f;
  WindowsPlatform p(quiet());
  for (const char* name : {"CON", "nul.txt", "COM1", "LPT9.DAT", "AUX", "TRAIL.", "TRAIL ", "A.TXT:stream"}) {
    const std::string path = f.path() + name;
    EXPECT_EQ(writeThrough(p, path, "x"), dos::kAccessDenied) << name;
    EXPECT_FALSE(p.fileExists(path.c_str())) << name;
    p.makeDirectory(path.c_str());
  }
  p.makeDirectory((f.path() + "PRN").c_str());
  EXPECT_EQ(writeThrough(p, f.path() + "PRN\\A.TXT", "x"), dos::kAccessDenied);
  EXPECT_EQ(entriesIn(f.wide()), 0u);
}

TEST(WindowsPlatform, OutputTakesThePlaceOfTheTargetOnlyWhenKept) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::string path = f.path() + "A.TXT";
  ASSERT_EQ(writeThrough(p, path, "old"), dos::kOk);
  EXPECT_EQ(writeThrough(p, path, "dropped", false), dos::kOk);
  EXPECT_EQ(readThrough(p, path), "old");
  EXPECT_EQ(writeThrough(p, path, "new"), dos::kOk);
  EXPECT_EQ(readThrough(p, path), "new");
  EXPECT_EQ(entriesIn(f.wide()), 1u);  // no partial file left beside it
}

TEST(WindowsPlatform, ReadOnlyFilesAndFoldersAreNotReplaced) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::string path = f.path() + "RO.TXT";
  ASSERT_EQ(writeThrough(p, path, "keep"), dos::kOk);
  ASSERT_TRUE(::SetFileAttributesW(f.wide(L"RO.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(writeThrough(p, path, "new"), dos::kAccessDenied);
  EXPECT_EQ(readThrough(p, path), "keep");
  p.makeDirectory((f.path() + "DIR").c_str());
  EXPECT_EQ(writeThrough(p, f.path() + "DIR", "x"), dos::kAccessDenied);
  EXPECT_FALSE(p.fileExists((f.path() + "DIR").c_str()));
  EXPECT_TRUE(p.isSystemDirectory((f.path() + "DIR").c_str()));
}

TEST(WindowsPlatform, DateAndTimeAreLocal) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::string path = f.path() + "DATED.TXT";
  const std::uint16_t date = (45 << 9) | (7 << 5) | 14;      // 2025-07-14
  const std::uint16_t time = (13 << 11) | (14 << 5) | 15;    // 13:14:30
  Handle h = kNoHandle;
  ASSERT_EQ(p.createOutput(path.c_str(), h), dos::kOk);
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

TEST(WindowsPlatform, NamesOutsideCodePage437) {
  Folder f;
  WindowsPlatform p(quiet());
  // A folder of the user's with a name the code page lacks, and a member
  // name of the code page's own (0x81 is u with diaeresis).
  ASSERT_TRUE(::CreateDirectoryW(f.wide(L"\u674E").c_str(), nullptr));
  const std::string path = f.path() + bytesOf(L"\u674E") + "\\M\x81LLER.TXT";
  EXPECT_EQ(path.substr(f.path().size()), "<674E>\\M\x81LLER.TXT");
  EXPECT_EQ(writeThrough(p, path, "name"), dos::kOk);
  EXPECT_NE(::GetFileAttributesW(f.wide(L"\u674E\\M\u00FCLLER.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(readThrough(p, path), "name");
}

TEST(WindowsPlatform, ErrorCodesOfOpens) {
  Folder f;
  WindowsPlatform p(quiet());
  Handle h = kNoHandle;
  EXPECT_EQ(p.openForReading((f.path() + "MISSING.TXT").c_str(), h), dos::kFileNotFound);
  EXPECT_EQ(p.openForReading((f.path() + "NO\\MISSING.TXT").c_str(), h), dos::kPathNotFound);
  EXPECT_EQ(p.openForReading(f.path().c_str(), h), dos::kAccessDenied);
  // A missing folder on the way tells the run to make it.
  EXPECT_EQ(writeThrough(p, f.path() + "NEW\\A.TXT", "a"), dos::kPathNotFound);
  p.makeDirectory((f.path() + "NEW").c_str());
  EXPECT_EQ(writeThrough(p, f.path() + "NEW\\A.TXT", "a"), dos::kOk);
}

TEST(WindowsPlatform, ReadsPastTheEndAndSeeksThatStop) {
  Folder f;
  WindowsPlatform p(quiet());
  const std::string path = f.path() + "TEN.BIN";
  ASSERT_EQ(writeThrough(p, path, "0123456789"), dos::kOk);
  Handle h = kNoHandle;
  ASSERT_EQ(p.openForReading(path.c_str(), h), dos::kOk);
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
  EXPECT_EQ(std::string(own), bytesOf(std::wstring(wide, n)));
  char tail[kCommandTailBytes];
  ASSERT_TRUE(runningCommandTail(0, nullptr, tail, sizeof tail));
  const std::wstring rest(reinterpret_cast<const wchar_t*>(
      windows::commandTailOf(reinterpret_cast<const char16_t*>(::GetCommandLineW()))));
  EXPECT_EQ(std::string(tail), bytesOf(rest) + "\r");
  EXPECT_FALSE(runningCommandTail(0, nullptr, tail, 1));
}

}  // namespace
}  // namespace sfx
