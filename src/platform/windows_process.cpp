// The process on Windows: its standard handles, its own file and its
// command tail.
#include <windows.h>

#include <cstddef>
#include <new>

#include "platform/host_options.h"
#include "platform/windows_paths.h"
#include "platform/windows_text.h"

namespace sfx {

using windows::asText;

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
