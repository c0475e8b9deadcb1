// Paths on their way to the Windows system: UTF-16, and in their long form
// ("\\?\" and the full path) where the ordinary form cannot hold them.
#pragma once

#include <cstddef>

namespace sfx {

// Longest path in UTF-16 units that the layer passes to the system, a long
// path's "\\?\" included.
inline constexpr std::size_t kWindowsPathUnits = 32768;

// The UTF-16 form for the system of the UTF-8 path `path`, NUL-terminated,
// in `out` (kWindowsPathUnits units); a path too long for the system's
// ordinary form is given in its long form. False when it cannot be formed.
bool systemPathOf(const char* path, wchar_t* out);

namespace windows {

// Puts the NUL-terminated `path` of `length` units into its long form, in
// place, when it is too long for the ordinary one, using `scratch`
// (kWindowsPathUnits units). False when it cannot be formed.
bool longFormIfNeeded(wchar_t* path, std::size_t length, wchar_t* scratch);

// The system's UTF-16 form of the UTF-8 path `path` in `out`, using
// `scratch` (both kWindowsPathUnits units). Returns 0, or 3 for a path that
// cannot be formed.
int systemWide(const char* path, wchar_t* out, wchar_t* scratch);

// The same units as UTF-16 text, for the rules of windows_text.h.
inline char16_t* asText(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }

}  // namespace windows

}  // namespace sfx
