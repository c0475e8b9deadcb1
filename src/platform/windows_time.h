// File times on Windows: 100 ns ticks counted from 1601-01-01 UTC.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sfx::windows {

inline constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01, where file times count from, to 1970-01-01.
inline constexpr std::int64_t kSecondsBefore1970 = 11644473600;

// The file time of the moment `seconds` since 1970-01-01 00:00:00 UTC.
FILETIME fileTimeOf(std::int64_t seconds);

}  // namespace sfx::windows
