// Packed MS-DOS dates and times as every system here reads them.
//   date: bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day
//   time: bits 15-11 hours, bits 10-5 minutes, bits 4-0 seconds / 2
//
// The fields are taken without a test, so a date may name a day that never
// was: month 0 or 13 to 15, day 0 or 31 February, 24:00 to 31:63, 60 or 62
// seconds. Such a date names the moment that its fields add up to, each field
// out of its range carried into the next larger one, as in ISO 8601's 24:00:
// month 13 of 2024 is January 2025, 31 February is 3 March (2 March in a leap
// year), day 0 the last day of the month before, 24:00 midnight at the end of
// the day. Every field is counted, so no date is dropped and none keeps the
// moment of extraction; the same fields give the same moment on every system.
#pragma once

#include <cstdint>

namespace sfx {

// Seconds from 1970-01-01 00:00:00 to the given date and time read as UTC,
// each field out of its range carried into the next larger one.
constexpr std::int64_t civilSeconds(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                    std::int64_t minute, std::int64_t second) {
  std::int64_t m = month - 1;
  const std::int64_t carry = m >= 0 ? m / 12 : -((11 - m) / 12);
  year += carry;
  m -= carry * 12;  // 0 = January
  // Days from 1970-01-01 to the first of the month, counting years from March
  // so that the leap day comes last.
  const std::int64_t y = m < 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (m < 2 ? m + 10 : m - 2) + 2) / 5;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468 + (day - 1);
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// A packed date and time as civil seconds (as civilSeconds): the clock's
// reading that it names, before any time zone.
constexpr std::int64_t dosCivilSeconds(std::uint16_t date, std::uint16_t time) {
  return civilSeconds(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                      (time & 0x1F) * 2);
}

// How far apart, in seconds, the two offsets lie that localMomentOf asks
// for on either side of a clock's reading: a day. No clock is more than 14
// hours off UTC, so the moment a reading names lies well inside, and the
// offsets at both ends are those before and after any change of the clock
// near it, in zones ahead of UTC by more than 12 hours as well.
inline constexpr std::int64_t kOffsetSpan = 86400;

// The moment, in seconds since 1970-01-01 00:00:00 UTC, at which a local
// clock shows `reading` (civil seconds, as civilSeconds gives them), into
// `seconds`. `offsetAt(t, offset)` tells how far the clock is ahead of UTC
// at moment `t`, in seconds, and returns false when it cannot tell; this is
// all a system is asked. A reading that a clock change makes occur twice
// names its first occurrence (the one with the larger offset); one that a
// change skips is read with the offset from before the change, so that it
// lands as far past the change as it lies past the skipped hour's start.
// False when an offset on either side cannot be told.
template <class OffsetAt>
constexpr bool localMomentOf(std::int64_t reading, OffsetAt offsetAt, std::int64_t& seconds) {
  std::int64_t before = 0;
  std::int64_t after = 0;
  if (!offsetAt(reading - kOffsetSpan, before) || !offsetAt(reading + kOffsetSpan, after)) return false;
  // The larger offset gives the earlier moment: it is tried first.
  const std::int64_t offsets[2] = {before > after ? before : after, before > after ? after : before};
  for (const std::int64_t offset : offsets) {
    std::int64_t actual = 0;
    if (offsetAt(reading - offset, actual) && actual == offset) {
      seconds = reading - offset;
      return true;
    }
  }
  seconds = reading - before;
  return true;
}

// The moment, in seconds since 1970-01-01 00:00:00 UTC, that a packed DOS
// date and time name in local time (on Linux TZ or the system's zone, on
// Windows the system's zone, whatever TZ says), the fields read as above.
// The rule is this program's own, the same on every system and C library: a
// time that a clock change makes occur twice is its first occurrence; a time
// that a change skips is read with the offset from before the change, so
// 02:30 on a night the clock goes from 02:00 to 03:00 is 03:30. False when
// the system cannot tell the local time. Each system's platform has one: its
// clock's offset, through localMomentOf.
bool localDosMoment(std::uint16_t date, std::uint16_t time, std::int64_t& seconds);

}  // namespace sfx
