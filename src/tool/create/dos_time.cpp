#include "tool/create/dos_time.h"

#include "platform/dos_date_time.h"
#include "platform/host_files.h"

namespace sfx::tool {

DosDateTime toDosDateTime(std::time_t t) {
  std::tm tm{};
  if (!localTimeOf(t, tm)) return t < 0 ? kEarliestDosTime : kLatestDosTime;
  const int year = tm.tm_year + 1900;
  if (year < 1980) return kEarliestDosTime;
  if (year > 2107) return kLatestDosTime;
  // A leap second (60) would overflow the 5-bit field; 59 halves to 29 as well.
  const int seconds = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  DosDateTime dos;
  dos.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  dos.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (seconds / 2));
  return dos;
}

std::time_t fromDosDateTime(DosDateTime dos) {
  // The platform's rule, by which the run stamps its files.
  std::int64_t seconds = 0;
  if (!localDosMoment(dos.date, dos.time, seconds)) return static_cast<std::time_t>(-1);
  return static_cast<std::time_t>(seconds);
}

}  // namespace sfx::tool
