// What the companion tool needs of the host's knowledge of Unicode, beside
// its files (host_files.h): text in the one form that code page 437 can be
// looked up in. On Linux ICU composes it, on Windows the system itself; a
// web page creates no archive and has none of it.
#pragma once

#include <cstddef>
#include <string>

namespace sfx {

// The longest text composedText takes, in bytes.
inline constexpr std::size_t kLongestComposedText = std::size_t{1} << 30;

// `text`, valid UTF-8 without a NUL and shorter than kLongestComposedText,
// in Unicode's composed form (NFC): a
// letter followed by combining marks becomes the one character that stands
// for them together, where Unicode has one ("e" and U+0301 become U+00E9);
// everything else stays as it is. Throws HostError when the system cannot
// compose it.
std::string composedText(const std::string& text);

}  // namespace sfx
