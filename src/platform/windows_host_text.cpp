// Text composed on Windows, by the system's own normaliser (normaliz.dll,
// in kernel32 itself since Windows 8), which works on UTF-16.
#include "platform/host_text.h"

// windows.h first: the others build on it.
#include <windows.h>

#include <winnls.h>

#include <string>

#include "platform/host_files.h"
#include "platform/windows_text.h"

namespace sfx {

namespace {

[[noreturn]] void cannotCompose(DWORD error) {
  throw HostError("cannot compose the text: Windows error " + std::to_string(error));
}

}  // namespace

std::string composedText(const std::string& text) {
  if (text.empty()) return text;
  // UTF-8 takes at least as many bytes as UTF-16 takes units.
  std::u16string wide(text.size() + 1, u'\0');
  const std::ptrdiff_t units = windows::wideFromUtf8(text.c_str(), wide.data(), wide.size());
  if (units < 0) cannotCompose(ERROR_INSUFFICIENT_BUFFER);
  const auto* source = reinterpret_cast<const wchar_t*>(wide.data());
  const int length = static_cast<int>(units);
  // The system tells an estimate of the room it needs; where that is too
  // little it tells a better one.
  int room = ::NormalizeString(NormalizationC, source, length, nullptr, 0);
  std::u16string composed;
  for (int tries = 0; room > 0 && tries < 8; ++tries) {
    composed.assign(static_cast<std::size_t>(room), u'\0');
    const int got =
        ::NormalizeString(NormalizationC, source, length, reinterpret_cast<wchar_t*>(composed.data()), room);
    if (got > 0) {
      composed.resize(static_cast<std::size_t>(got));
      std::string out(composed.size() * 3 + 1, '\0');
      const std::ptrdiff_t bytes = windows::utf8FromWide(composed.data(), composed.size(), out.data(), out.size());
      if (bytes < 0) cannotCompose(ERROR_INSUFFICIENT_BUFFER);
      out.resize(static_cast<std::size_t>(bytes));
      return out;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    room = -got;
  }
  cannotCompose(::GetLastError());
}

}  // namespace sfx
