// The program's rule for local time, over clocks given as tables: one change
// of offset at a moment, or none.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dos_date_time.h"

namespace sfx {
namespace {

constexpr std::int64_t kHour = 3600;

// A clock whose offset from UTC is `before` until the moment `change` and
// `after` from then on.
struct Clock {
  std::int64_t change;
  std::int64_t before, after;
  constexpr bool operator()(std::int64_t t, std::int64_t& offset) const {
    offset = t < change ? before : after;
    return true;
  }
};

struct MomentCase {
  Clock clock;
  std::int64_t reading;  // what the clock shows, as civil seconds
  std::int64_t utc;      // the moment meant
  const char* what;
};

// The changes of 2025 (in UTC): Central Europe at 01:00, New York at 07:00
// in March and 06:00 in November, New Zealand at 14:00 the day before.
constexpr std::int64_t kEuropeSpring = civilSeconds(2025, 3, 30, 1, 0, 0);
constexpr std::int64_t kEuropeAutumn = civilSeconds(2025, 10, 26, 1, 0, 0);
constexpr std::int64_t kNewYorkSpring = civilSeconds(2025, 3, 9, 7, 0, 0);
constexpr std::int64_t kNewYorkAutumn = civilSeconds(2025, 11, 2, 6, 0, 0);
constexpr std::int64_t kZealandSpring = civilSeconds(2025, 9, 27, 14, 0, 0);
constexpr std::int64_t kZealandAutumn = civilSeconds(2025, 4, 5, 14, 0, 0);

constexpr Clock kUtc{0, 0, 0};

const MomentCase kCases[] = {
    {kUtc, civilSeconds(2025, 7, 1, 12, 0, 0), civilSeconds(2025, 7, 1, 12, 0, 0), "UTC"},
    {{0, 14 * kHour, 14 * kHour}, civilSeconds(2025, 7, 1, 12, 0, 0), civilSeconds(2025, 6, 30, 22, 0, 0),
     "fourteen hours ahead"},
    {{0, -12 * kHour, -12 * kHour}, civilSeconds(2025, 7, 1, 12, 0, 0), civilSeconds(2025, 7, 2, 0, 0, 0),
     "twelve hours behind"},
    {{kEuropeSpring, kHour, 2 * kHour}, civilSeconds(2025, 3, 30, 1, 59, 58), kEuropeSpring - 2,
     "just before the skipped hour"},
    {{kEuropeSpring, kHour, 2 * kHour}, civilSeconds(2025, 3, 30, 2, 30, 0), kEuropeSpring + 1800,
     "skipped: read as 03:30"},
    {{kEuropeSpring, kHour, 2 * kHour}, civilSeconds(2025, 3, 30, 3, 0, 0), kEuropeSpring, "the skipped hour's end"},
    {{kEuropeAutumn, 2 * kHour, kHour}, civilSeconds(2025, 10, 26, 2, 30, 0), kEuropeAutumn - 1800,
     "twice: the first one"},
    {{kEuropeAutumn, 2 * kHour, kHour}, civilSeconds(2025, 10, 26, 3, 0, 0), kEuropeAutumn + kHour,
     "after the repeated hour"},
    {{kNewYorkSpring, -5 * kHour, -4 * kHour}, civilSeconds(2025, 3, 9, 2, 30, 0), kNewYorkSpring + 1800,
     "behind UTC, skipped"},
    {{kNewYorkAutumn, -4 * kHour, -5 * kHour}, civilSeconds(2025, 11, 2, 1, 30, 0), kNewYorkAutumn - 1800,
     "behind UTC, twice"},
    // More than twelve hours ahead in summer: the offsets half a day on
    // either side are both the summer's, and only those a day away tell the
    // change.
    {{kZealandSpring, 12 * kHour, 13 * kHour}, civilSeconds(2025, 9, 28, 2, 30, 0), kZealandSpring + 1800,
     "thirteen hours ahead, skipped"},
    {{kZealandAutumn, 13 * kHour, 12 * kHour}, civilSeconds(2025, 4, 6, 2, 30, 0), kZealandAutumn - 1800,
     "thirteen hours ahead, twice"},
};

TEST(LocalMoment, FollowsTheClockAndItsChanges) {
  for (const MomentCase& c : kCases) {
    std::int64_t seconds = 0;
    ASSERT_TRUE(localMomentOf(c.reading, c.clock, seconds)) << c.what;
    EXPECT_EQ(seconds, c.utc) << c.what;
  }
}

TEST(LocalMoment, FailsWhenTheSystemCannotTell) {
  std::int64_t seconds = 7;
  const auto untold = [](std::int64_t, std::int64_t&) { return false; };
  EXPECT_FALSE(localMomentOf(civilSeconds(2025, 7, 1, 12, 0, 0), untold, seconds));
  // An offset told only on one side of the reading is not enough.
  const auto onlyBefore = [](std::int64_t t, std::int64_t& offset) {
    offset = 0;
    return t < civilSeconds(2025, 7, 1, 12, 0, 0);
  };
  EXPECT_FALSE(localMomentOf(civilSeconds(2025, 7, 1, 12, 0, 0), onlyBefore, seconds));
}

// The rule is a constant expression: it needs nothing of a system but the
// offsets.
static_assert([] {
  std::int64_t seconds = 0;
  return localMomentOf(civilSeconds(2025, 3, 30, 2, 30, 0), Clock{kEuropeSpring, kHour, 2 * kHour}, seconds) &&
         seconds == kEuropeSpring + 1800;
}());

}  // namespace
}  // namespace sfx
