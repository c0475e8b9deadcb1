/*
 * Checks the conversion between time_t and the packed DOS date and time, in both directions and at
 * both ends of the range. Moments are built from local calendar fields by localMoment, so the
 * expected values do not depend on the time zone of the machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tool/create/dos_time.h"

namespace sfx::tool {
namespace {

std::time_t localMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value has mktime work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(DosTime, PacksLocalTimeFields) {
  const DosDateTime dos = toDosDateTime(localMoment(2023, 6, 15, 13, 45, 30));
  // The year counts from 1980 above bit 9, the month starts at bit 5; below, 30 seconds are stored
  // as 15 units of two.
  EXPECT_EQ(dos.date, ((2023 - 1980) << 9) | (6 << 5) | 15);
  EXPECT_EQ(dos.time, (13 << 11) | (45 << 5) | 15);
}

TEST(DosTime, OddSecondsRoundDown) {
  EXPECT_EQ(toDosDateTime(localMoment(2001, 2, 3, 4, 5, 7)).time, (4 << 11) | (5 << 5) | 3);
  EXPECT_EQ(toDosDateTime(localMoment(2001, 2, 3, 4, 5, 59)).time, (4 << 11) | (5 << 5) | 29);
}

TEST(DosTime, RoundTripsEvenSecondsAndDropsOddOnes) {
  for (std::time_t t : {localMoment(1980, 1, 1, 0, 0, 0), localMoment(1999, 12, 31, 23, 59, 58),
                        localMoment(2024, 2, 29, 12, 0, 2), localMoment(2107, 12, 31, 23, 59, 58)}) {
    EXPECT_EQ(fromDosDateTime(toDosDateTime(t)), t);
    // t is even, so t + 1 falls in the same two-second unit and comes back as t.
    EXPECT_EQ(fromDosDateTime(toDosDateTime(t + 1)), t);
  }
}

TEST(DosTime, ClampsToTheFormatsRange) {
  struct Case {
    std::time_t t;
    DosDateTime want;
  };
  // The moments one second inside either end reach the limit by rounding down, the others by
  // clamping.
  const Case cases[] = {
      {localMoment(1979, 12, 31, 23, 59, 59), kEarliestDosTime},
      {localMoment(1970, 1, 2, 0, 0, 0), kEarliestDosTime},
      {-1000000000, kEarliestDosTime},
      {localMoment(1980, 1, 1, 0, 0, 1), kEarliestDosTime},
      {localMoment(2107, 12, 31, 23, 59, 59), kLatestDosTime},
      {localMoment(2108, 1, 1, 0, 0, 0), kLatestDosTime},
      {localMoment(2500, 6, 1, 0, 0, 0), kLatestDosTime},
  };
  for (const Case& c : cases) {
    const DosDateTime got = toDosDateTime(c.t);
    EXPECT_EQ(got.date, c.want.date) << c.t;
    EXPECT_EQ(got.time, c.want.time) << c.t;
  }
}

TEST(DosTime, LimitsArePublishedValues) {
  // The clamping test compares with these constants themselves, so their dates are pinned here.
  EXPECT_EQ(fromDosDateTime(kEarliestDosTime), localMoment(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(fromDosDateTime(kLatestDosTime), localMoment(2107, 12, 31, 23, 59, 58));
}

}  // namespace
}  // namespace sfx::tool
