// The fast forms that sfxtool test takes over many members, each held
// against its plain form: the walk over the headers alone against the run
// over them, and the read-ahead against the platform it reads from.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/run.h"
#include "platform/posix_platform.h"
#include "support/fault_injection.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/inspect/check.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/header_walk.h"
#include "tool/inspect/reading_ahead_platform.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/text.h"

namespace sfx::tool {
namespace {

using test::TempDir;

PosixPlatformOptions quietConsole() {
  PosixPlatformOptions options;
  options.consoleOut = -1;
  options.consoleIn = -1;
  return options;
}

const LocatedArchive kBare{ArchiveKind::Bare, 0, 0, ""};

// A member as a walk over the headers meets it.
struct Met {
  std::string name;
  std::uint32_t headerOffset;
  bool operator==(const Met&) const = default;
};

// The members of the file at `path` as the run starts them, its data passed
// over unread, through a platform that reads ahead or not.
std::vector<Met> runMembers(Platform& real, const std::string& path, Reading reading) {
  DiscardingPlatform discarding(real, reading);
  auto state = std::make_unique<RunState>(discarding);
  pointRunAt(*state, path, kBare);
  state->flagW = 1;
  state->flagN = 1;
  MemberChecker checker(0);
  state->watchWith(checker);
  HeadersOnly headersOnly;
  state->readDataAs(headersOnly);
  run(*state);
  std::vector<Met> met;
  for (const CheckedMember& m : checker.members()) met.push_back({m.name, m.headerOffset});
  return met;
}

std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ToolInspectFastWalk, TheHeadersAloneMeetTheMembersTheRunMeets) {
  std::vector<MemberSpec> members;
  for (int i = 1; i <= 40; ++i) members.push_back(storedMember("M" + std::to_string(i) + ".TXT", {'x'}));
  members[7].name = std::string("\x01\xE9WIDE.TXT");
  const std::vector<std::uint8_t> plain = writeArchive(members);
  const std::size_t memberBytes = kMemberHeaderBytes + 1;
  const std::size_t endAt = plain.size() - 4;  // the end marker and an empty trailer

  std::vector<std::uint8_t> damaged = plain;
  damaged[10 * memberBytes] = 0;  // the 11th header's marker
  std::vector<std::uint8_t> junk(plain.begin(), plain.begin() + 5 * memberBytes);
  junk = cat(junk, {'J', 0x1A, 0x1A, 0x1A, 0x05});
  junk.insert(junk.end(), plain.begin() + 5 * memberBytes, plain.begin() + endAt);
  junk = cat(junk, {0x1A, 0x05, 0, 0});
  junk.insert(junk.end(), plain.begin() + endAt, plain.end());
  const std::vector<std::uint8_t> cut(plain.begin(), plain.begin() + endAt - 7);
  std::vector<std::uint8_t> runsPast = plain;
  // The 3rd member's data said to reach far past the file's end.
  std::memset(&runsPast[2 * memberBytes + 15], 0x7F, 4);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool alone;  // the walk alone knows the members' names
  };
  const Case cases[] = {
      {"plain", plain, true},
      {"damaged header", damaged, true},
      {"junk in front of a member and of the end marker", junk, true},
      {"no end marker", cut, true},
      {"data past the end of the file", runsPast, true},
      {"a note", writeArchive(members, {{kRecordNote, 3, test::bytesOf("note")}}), false},
      {"an archive note", writeArchive(members, {{kRecordNote, 0, test::bytesOf("note")}}), false},
      {"a stored folder", writeArchive(members, {{kRecordPath, 2, test::bytesOf("SUB\\")}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "a.arc";
    test::writeFile(path, test::stringOf(c.bytes));
    PosixPlatform real(quietConsole());
    const std::vector<Met> expected = runMembers(real, path, Reading::AsAsked);
    ASSERT_FALSE(expected.empty());

    DiscardingPlatform discarding(real, Reading::Ahead);
    auto walk = std::make_unique<RunState>(discarding);
    pointRunAt(*walk, path, kBare);
    std::vector<Met> met;
    const bool alone = walkHeadersAlone(*walk, [&](const MemberHeader& header) {
      met.push_back({memberName(header), walk->afterMarkerPosition - 1});
    });
    EXPECT_EQ(alone, c.alone);
    EXPECT_EQ(met, expected);
    // The run through the read-ahead meets them the same way too.
    EXPECT_EQ(runMembers(real, path, Reading::Ahead), expected);
  }
}

TEST(ToolInspectFastWalk, AFileThatCannotBeOpenedLeavesItToTheRun) {
  PosixPlatform real(quietConsole());
  DiscardingPlatform discarding(real, Reading::Ahead);
  auto walk = std::make_unique<RunState>(discarding);
  pointRunAt(*walk, "/nonexistent/a.arc", kBare);
  int visited = 0;
  EXPECT_FALSE(walkHeadersAlone(*walk, [&](const MemberHeader&) { ++visited; }));
  EXPECT_EQ(visited, 0);
}

// Reads and seeks through the read-ahead give what the platform beneath
// gives them: the same bytes, counts and positions, wherever they fall.
TEST(ToolInspectFastWalk, TheReadAheadReadsWhatThePlatformReads) {
  TempDir dir;
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 8));
  test::writeFile(dir / "f", bytes);
  struct Step {
    SeekOrigin origin;
    std::int64_t offset;
    std::uint32_t count;  // bytes then read
  };
  const Step steps[] = {
      {SeekOrigin::FromStart, 0, 29},        {SeekOrigin::FromCurrent, 0, 1},
      {SeekOrigin::FromStart, 16370, 29},    // across the end of a piece read ahead
      {SeekOrigin::FromCurrent, -100, 40000},  // larger than a piece
      {SeekOrigin::FromCurrent, 5, 3},       {SeekOrigin::FromStart, 99990, 29},  // up to the end
      {SeekOrigin::FromCurrent, 0, 10},      {SeekOrigin::FromStart, 200000, 4},  // past it
      {SeekOrigin::FromCurrent, -300000, 7},  // before the start
      {SeekOrigin::FromStart, 0xFFFFFFFFll + 10, 1}, {SeekOrigin::FromStart, 50000, 0},
      {SeekOrigin::FromCurrent, 16384, 16384},
  };
  PosixPlatform plain(quietConsole());
  PosixPlatform beneath(quietConsole());
  ReadingAheadPlatform ahead(beneath);
  Handle p = kNoHandle, a = kNoHandle;
  ASSERT_EQ(plain.openForReading(SystemPath((dir / "f").c_str()), p), dos::kOk);
  ASSERT_EQ(ahead.openForReading(SystemPath((dir / "f").c_str()), a), dos::kOk);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.offset);
    EXPECT_EQ(ahead.seek(a, s.offset, s.origin), plain.seek(p, s.offset, s.origin));
    std::vector<std::uint8_t> want(s.count + 1, 0xEE), got(s.count + 1, 0xEE);
    std::uint32_t wantCount = 0, gotCount = 0;
    EXPECT_EQ(ahead.read(a, got.data(), s.count, gotCount), plain.read(p, want.data(), s.count, wantCount));
    EXPECT_EQ(gotCount, wantCount);
    EXPECT_EQ(got, want);
    EXPECT_EQ(ahead.seek(a, 0, SeekOrigin::FromCurrent), plain.seek(p, 0, SeekOrigin::FromCurrent));
  }
  ahead.close(a);
  plain.close(p);
}

TEST(ToolInspectFastWalk, AFailedReadBeneathFailsWithItsOwnError) {
  TempDir dir;
  test::writeFile(dir / "f", std::string(50000, 'x'));
  PosixPlatform real(quietConsole());
  FaultInjectingPlatform faulty(real);
  faulty.failNth(FaultKind::Read, 2, dos::kAccessDenied);
  ReadingAheadPlatform ahead(faulty);
  Handle h = kNoHandle;
  ASSERT_EQ(ahead.openForReading(SystemPath((dir / "f").c_str()), h), dos::kOk);
  std::uint8_t buffer[29];
  std::uint32_t got = 0;
  EXPECT_EQ(ahead.read(h, buffer, sizeof buffer, got), dos::kOk);
  // The rest of the piece read ahead is served without a read beneath.
  ahead.seek(h, 16000, SeekOrigin::FromStart);
  EXPECT_EQ(ahead.read(h, buffer, sizeof buffer, got), dos::kOk);
  EXPECT_EQ(faulty.calls(FaultKind::Read), 1u);
  ahead.seek(h, 30000, SeekOrigin::FromStart);
  EXPECT_EQ(ahead.read(h, buffer, sizeof buffer, got), dos::kAccessDenied);
  ahead.close(h);
}

}  // namespace
}  // namespace sfx::tool
