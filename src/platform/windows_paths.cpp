#include "platform/windows_paths.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/platform.h"
#include "platform/windows_text.h"

namespace sfx {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

namespace windows {

namespace {

// Paths longer than this go to the system in their long form. Directories
// have 12 units less than MAX_PATH, to leave room for a file name in them.
constexpr std::size_t kOrdinaryPathUnits = MAX_PATH - 12;

bool startsWith(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

}  // namespace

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

int systemWide(const char* path, wchar_t* out, wchar_t* scratch) {
  const std::ptrdiff_t length = wideFromUtf8(path, asText(out), kWindowsPathUnits);
  if (length < 0 || !longFormIfNeeded(out, static_cast<std::size_t>(length), scratch)) return dos::kPathNotFound;
  return dos::kOk;
}

}  // namespace windows

bool systemPathOf(const char* path, wchar_t* out) {
  wchar_t* scratch = new (std::nothrow) wchar_t[kWindowsPathUnits];
  const bool formed = scratch != nullptr && windows::systemWide(path, out, scratch) == dos::kOk;
  delete[] scratch;
  return formed;
}

}  // namespace sfx
