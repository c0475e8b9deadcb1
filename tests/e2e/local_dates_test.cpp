// Dates in local time, the same on every system: impossible DOS dates carried
// over by one rule, and the tool's dates read in the system's zone whatever
// TZ holds (a Windows C library would read a TZ it does not know as UTC with
// rules of its own). Central European time is written out so that no zone
// files are needed; wine takes its zone from TZ as Linux does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "e2e/sfx_helpers.h"
#include "support/local_time.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

constexpr const char* kCentral = "CET-1CEST,M3.5.0,M10.5.0/3";

struct Stamp {
  const char* name;
  std::uint16_t date, time;
  std::time_t utc;  // the moment meant, seconds since 1970
};

// The fields of an impossible date add up, each carried into the next larger
// one; and two ordinary dates in the weeks where only the zone's own rules
// tell summer time from winter time.
const Stamp kStamps[] = {
    {"MONTH13.TXT", dosDate(2024, 13, 5), dosTime(10, 0, 0), 1736067600},  // 2025-01-05 10:00
    {"FEB31.TXT", dosDate(2025, 2, 31), dosTime(12, 0, 0), 1740999600},    // 2025-03-03 12:00
    {"FEB30.TXT", dosDate(2024, 2, 30), dosTime(12, 0, 0), 1709290800},    // 2024-03-01 12:00
    {"HOUR24.TXT", dosDate(2025, 7, 14), dosTime(24, 0, 0), 1752530400},   // 2025-07-15 00:00, summer
    {"ZEROES.TXT", dosDate(2025, 0, 0), dosTime(0, 0, 0), 1732921200},     // 2024-11-30 00:00
    {"LATEST.TXT", dosDate(2025, 1, 1), 0xFFFF, 1735801442},               // 31:63:62, 2025-01-02 08:04:02
    {"MARCH.TXT", dosDate(2025, 3, 20), dosTime(13, 0, 0), 1742472000},    // winter time still
    {"OCTOBER.TXT", dosDate(2025, 10, 28), dosTime(13, 0, 0), 1761652800}, // winter time again
};

std::vector<std::uint8_t> stampedArchive() {
  std::vector<tool::MemberSpec> members;
  for (const Stamp& s : kStamps) members.push_back(storedMember(s.name, bytesOfText(s.name), s.date, s.time));
  return writeArchive(members);
}

TEST(LocalDates, ImpossibleDatesCarryOverAlikeInTheProgramAndTheTool) {
  SfxFixture f(stampedArchive());
  ZoneForTest zone(kCentral);
  const ProcessResult program = f.run({"out"});
  EXPECT_EQ(program.exitCode, 0) << program.out;
  const ProcessResult extracted = runProgram({sfxtoolProgram(), "extract", "TEST.EXE", "-d", "tool"}, f.path());
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
  for (const Stamp& s : kStamps) {
    EXPECT_EQ(modificationTime(f / "out/" + s.name), s.utc) << s.name;
    EXPECT_EQ(modificationTime(f / "tool/" + s.name), s.utc) << s.name;
  }
}

TEST(LocalDates, TheToolStoresTheDatesOfTheSystemsZone) {
  TempDir dir;
  ::mkdir((dir / "in").c_str(), 0755);
  for (const Stamp& s : {kStamps[3], kStamps[6], kStamps[7]}) {
    writeFile(dir / "in/" + s.name, s.name);
    const utimbuf times{s.utc, s.utc};
    ::utime((dir / "in/" + s.name).c_str(), &times);
  }
  ZoneForTest zone(kCentral);
  const ProcessResult made = runProgram({sfxtoolProgram(), "create", "SETUP.EXE", "in"}, dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // Read back by this build's own tool, whose dates are this system's.
  const ProcessResult listed = runProcess({SFXTOOL_BIN, "list", "SETUP.EXE"}, dir.path());
  EXPECT_NE(listed.out.find("2025-07-15  00:00:00"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2025-03-20  13:00:00"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2025-10-28  13:00:00"), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace sfx::test
