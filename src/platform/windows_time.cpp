// Local time on Windows: the system's own zone, whatever TZ says, read
// through the program's own rule.
#include <windows.h>

#include <cstdint>

#include "platform/dos_date_time.h"
#include "platform/windows_time.h"

namespace sfx {

namespace windows {

FILETIME fileTimeOf(std::int64_t seconds) {
  const std::uint64_t ticks = static_cast<std::uint64_t>((seconds + kSecondsBefore1970) * kTicksPerSecond);
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

}  // namespace windows

namespace {

std::int64_t ticksOf(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// How far local time is ahead of UTC at moment `t`, in seconds.
bool localOffsetAt(std::int64_t t, std::int64_t& offset) {
  const FILETIME moment = windows::fileTimeOf(t);
  SYSTEMTIME universal, local;
  FILETIME localTime;
  if (!::FileTimeToSystemTime(&moment, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) ||
      !::SystemTimeToFileTime(&local, &localTime)) {
    return false;
  }
  offset = (ticksOf(localTime) - ticksOf(moment)) / windows::kTicksPerSecond;
  return true;
}

}  // namespace

bool localDosMoment(std::uint16_t date, std::uint16_t time, std::int64_t& seconds) {
  return localMomentOf(dosCivilSeconds(date, time), localOffsetAt, seconds);
}

}  // namespace sfx
