// MS-DOS packed dates and times, in local time.
//   date: bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day
//   time: bits 15-11 hours, bits 10-5 minutes, bits 4-0 seconds / 2
#pragma once

#include <cstdint>
#include <ctime>

namespace sfx::tool {

struct DosDateTime {
  std::uint16_t date;
  std::uint16_t time;
};

// 1980-01-01 00:00:00, the earliest moment the format holds.
inline constexpr DosDateTime kEarliestDosTime{0x0021, 0x0000};
// 2107-12-31 23:59:58, the latest.
inline constexpr DosDateTime kLatestDosTime{0xFF9F, 0xBF7D};

// `t` as local DOS date and time. Seconds are halved, an odd second rounding
// down. Moments before 1980 give kEarliestDosTime, moments after 2107 (or
// that the system cannot break down) kLatestDosTime or kEarliestDosTime by sign.
DosDateTime toDosDateTime(std::time_t t);

// The moment that a DOS date and time name in local time, as the run stamps
// a member's file: fields out of their range (month 0, day 31 in a short
// month, 24:00) carried over (platform/dos_date_time.h). -1 when the system
// cannot tell the local time.
std::time_t fromDosDateTime(DosDateTime dos);

}  // namespace sfx::tool
