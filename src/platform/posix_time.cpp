// Local time on a POSIX system: the C library's zone (TZ, or the system's),
// read through the program's own rule.
#include <time.h>

#include <cstdint>

#include "platform/dos_date_time.h"

namespace sfx {

namespace {

// How far local time is ahead of UTC at moment `t`, in seconds.
bool localOffsetAt(std::int64_t t, std::int64_t& offset) {
  const time_t when = static_cast<time_t>(t);
  struct tm local {};
  if (::localtime_r(&when, &local) == nullptr) return false;
  offset = civilSeconds(local.tm_year + 1900LL, local.tm_mon + 1LL, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec) -
           t;
  return true;
}

}  // namespace

bool localDosMoment(std::uint16_t date, std::uint16_t time, std::int64_t& seconds) {
  ::tzset();
  return localMomentOf(dosCivilSeconds(date, time), localOffsetAt, seconds);
}

}  // namespace sfx
