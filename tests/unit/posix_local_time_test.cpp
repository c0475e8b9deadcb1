/*
 * Checks the conversion of a DOS date and time, which carry no zone, into seconds since 1970 under
 * a given local zone. Each case sets its zone for the length of one test, converts, and compares
 * with a moment worked out beforehand. The cases lean on the hours a clock change skips or
 * repeats.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dos_date_time.h"
#include "support/local_time.h"

namespace sfx {
namespace {

using test::dosDate;
using test::dosTime;
using test::ZoneForTest;

struct MomentCase {
  const char* zone;
  std::uint16_t date, time;
  std::int64_t utc;  // seconds since 1970 of the moment meant
  const char* what;
};

class LocalDosMoment : public ::testing::TestWithParam<MomentCase> {};

TEST_P(LocalDosMoment, FollowsTheZoneAndItsClockChanges) {
  const MomentCase& c = GetParam();
  // Has to be set before the conversion and stay in scope through it.
  ZoneForTest zone(c.zone);
  std::int64_t seconds = 0;
  ASSERT_TRUE(localDosMoment(c.date, c.time, seconds)) << c.what;
  EXPECT_EQ(seconds, c.utc) << c.zone << ": " << c.what;
}

// Rules written out in full, so that no zone files are needed.
constexpr const char* kCentral = "CET-1CEST,M3.5.0,M10.5.0/3";  // changes at 01:00 UTC
// In these rules the sign runs against the usual one: EST5 is five hours behind UTC, and CET-1 one
// hour ahead.
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";      // changes at 02:00 local
constexpr const char* kZealand = "NZST-12NZDT,M9.5.0,M4.1.0/3";  // thirteen hours ahead in summer

// On 2025-03-30 02:30 doesn't exist in kCentral; taken with the winter offset it is 01:30 UTC,
// which the clock shows as 03:30. On 2025-10-26 the first 02:30 is still summer time, so 00:30
// UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalDosMoment,
    ::testing::Values(
        MomentCase{"UTC0", dosDate(1980, 1, 1), dosTime(0, 0, 0), 315532800, "the earliest DOS time"},
        MomentCase{"UTC0", dosDate(2107, 12, 31), dosTime(23, 59, 58), 4354819198, "the latest DOS time"},
        MomentCase{kCentral, dosDate(2025, 1, 2), dosTime(13, 14, 30), 1735820070, "winter, one hour ahead"},
        MomentCase{kCentral, dosDate(2025, 7, 1), dosTime(12, 0, 0), 1751364000, "summer, two hours ahead"},
        MomentCase{kCentral, dosDate(2025, 3, 30), dosTime(2, 30, 0), 1743298200, "skipped: read as 03:30"},
        MomentCase{kCentral, dosDate(2025, 10, 26), dosTime(2, 30, 0), 1761438600, "twice: the first one"},
        MomentCase{kCentral, dosDate(2025, 0, 1), dosTime(0, 0, 0), 1733007600, "month 0: 2024-12-01"},
        MomentCase{kEastern, dosDate(2025, 3, 9), dosTime(2, 30, 0), 1741505400, "skipped: read as 03:30"},
        MomentCase{kEastern, dosDate(2025, 11, 2), dosTime(1, 30, 0), 1762061400, "twice: the first one"},
        MomentCase{kZealand, dosDate(2025, 9, 28), dosTime(2, 30, 0), 1758983400, "skipped: read as 03:30"},
        MomentCase{kZealand, dosDate(2025, 4, 6), dosTime(2, 30, 0), 1743859800, "twice: the first one"},
        MomentCase{"<+0530>-5:30", dosDate(2025, 1, 2), dosTime(13, 14, 30), 1735803870, "half an hour"}));

}  // namespace
}  // namespace sfx
