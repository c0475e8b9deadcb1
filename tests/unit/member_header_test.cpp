#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "archive/layout.h"
#include "archive/member_reader.h"
#include "control/run_state.h"
#include "platform/posix_platform.h"
#include "support/test_support.h"

namespace sfx {
namespace {

MemberHeader goodHeader() {
  MemberHeader h{};
  h.marker = kMemberMarker;
  h.method = 2;
  return h;
}

TEST(CheckMemberHeader, LimitsOfTheSizeFields) {
  MemberHeader h = goodHeader();
  h.packedSize = 2147483647u;
  EXPECT_TRUE(checkMemberHeader(h));
  h.packedSize = 2147483648u;
  EXPECT_FALSE(checkMemberHeader(h));
  h = goodHeader();
  h.unpackedSize = 30081023u;
  EXPECT_TRUE(checkMemberHeader(h));
  h.unpackedSize = 30081024u;
  EXPECT_FALSE(checkMemberHeader(h));
}

TEST(CheckMemberHeader, MarkerAndMethod) {
  MemberHeader h = goodHeader();
  for (int method = 1; method <= 11; ++method) {
    h.method = static_cast<std::uint8_t>(method);
    EXPECT_TRUE(checkMemberHeader(h)) << method;
  }
  h.method = 12;
  EXPECT_FALSE(checkMemberHeader(h));
  h.method = 0xFF;
  EXPECT_FALSE(checkMemberHeader(h));
  h = goodHeader();
  h.marker = 0x1B;
  EXPECT_FALSE(checkMemberHeader(h));
}

TEST(CheckMemberHeader, EndMarkerIgnoresTheOtherFields) {
  std::uint8_t raw[kMemberHeaderBytes];
  clearMemberHeader(raw);
  raw[0] = kMemberMarker;
  raw[1] = 0;
  EXPECT_TRUE(checkMemberHeader(decodeMemberHeader(raw)));
  // A cleared header fails, and so does one of which only the marker arrived.
  clearMemberHeader(raw);
  EXPECT_FALSE(checkMemberHeader(decodeMemberHeader(raw)));
  raw[0] = kMemberMarker;
  EXPECT_FALSE(checkMemberHeader(decodeMemberHeader(raw)));
}

TEST(MemberHeaderLayout, FieldsAtTheirOffsets) {
  std::uint8_t raw[kMemberHeaderBytes];
  for (std::size_t i = 0; i < kMemberHeaderBytes; ++i) raw[i] = static_cast<std::uint8_t>(i);
  MemberHeader h = decodeMemberHeader(raw);
  EXPECT_EQ(h.marker, 0);
  EXPECT_EQ(h.method, 1);
  EXPECT_EQ(h.name[0], 2);
  EXPECT_EQ(h.name[12], 14);
  EXPECT_EQ(h.packedSize, 0x1211100Fu);
  EXPECT_EQ(h.date, 0x1413);
  EXPECT_EQ(h.time, 0x1615);
  EXPECT_EQ(h.crc, 0x1817);
  EXPECT_EQ(h.unpackedSize, 0x1C1B1A19u);
  std::uint8_t back[kMemberHeaderBytes];
  encodeMemberHeader(h, back);
  EXPECT_EQ(0, std::memcmp(raw, back, kMemberHeaderBytes));
}

// The scan as the rule reads, one byte at a time over the file's bytes: the
// first marker behind `from` whose header (cleared past the end of the file)
// passes the test, or none.
std::optional<std::size_t> plainScan(const std::vector<std::uint8_t>& file, std::size_t from) {
  for (std::size_t at = from; at < file.size(); ++at) {
    if (file[at] != kMemberMarker) continue;
    std::uint8_t raw[kMemberHeaderBytes];
    clearMemberHeader(raw);
    for (std::size_t k = 0; k < kMemberHeaderBytes && at + k < file.size(); ++k) raw[k] = file[at + k];
    if (checkMemberHeader(decodeMemberHeader(raw))) return at;
  }
  return std::nullopt;
}

TEST(ReadMemberHeader, TheScanFindsTheHeaderThatAScanByteByByteFinds) {
  // Junk of lengths around the scan's 4096-byte pieces, thick with markers
  // and with headers that fail the test (one byte off) or that the end of
  // the file cuts short, then maybe a good header, maybe a cut one.
  std::mt19937 rng(26);
  test::TempDir dir;
  std::vector<std::size_t> lengths = {0, 1, 27, 28, 29, 100};
  for (std::size_t edge : {4096u, 8192u, 12288u}) {
    for (std::size_t d = 0; d < 40; ++d) lengths.push_back(edge - 20 + d);
  }
  for (std::size_t junkLength : lengths) {
    std::vector<std::uint8_t> file = {kMemberMarker, 0x30};  // a damaged header to start from
    for (std::size_t i = 0; i < junkLength; ++i) {
      const unsigned pick = rng() % 16;
      file.push_back(pick < 3 ? kMemberMarker : pick < 4 ? 12 : static_cast<std::uint8_t>(rng()));
    }
    std::uint8_t good[kMemberHeaderBytes];
    MemberHeader h{};
    h.marker = kMemberMarker;
    h.method = static_cast<std::uint8_t>(1 + rng() % 11);
    h.packedSize = rng() % 1000;
    encodeMemberHeader(h, good);
    const unsigned ending = rng() % 3;  // a good header, a cut one, none
    if (ending == 0) file.insert(file.end(), good, good + kMemberHeaderBytes);
    if (ending == 1) file.insert(file.end(), good, good + rng() % kMemberHeaderBytes);
    test::writeFile(dir / "junk", test::stringOf(file));

    PosixPlatform platform;
    RunState run(platform);
    run.quietFlag = 1;
    ASSERT_EQ(platform.openForReading(SystemPath((dir / "junk").c_str()), run.memberHandle), 0);
    const HeaderResult result = readMemberHeader(run);
    const std::optional<std::size_t> expected = plainScan(file, 1);
    const std::string what = std::to_string(junkLength) + " bytes of junk, ending " + std::to_string(ending);
    if (expected) {
      std::uint8_t raw[kMemberHeaderBytes];
      encodeMemberHeader(run.header, raw);
      EXPECT_EQ(std::memcmp(raw, file.data() + *expected, kMemberHeaderBytes), 0) << what;
      EXPECT_EQ(filePosition(run, run.memberHandle), *expected + kMemberHeaderBytes) << what;
      EXPECT_EQ(run.afterMarkerPosition, *expected + 1) << what;
      EXPECT_EQ(result, file[*expected + 1] == 0 ? HeaderResult::End : HeaderResult::Member) << what;
    } else {
      EXPECT_EQ(result, HeaderResult::End) << what;
    }
    platform.close(run.memberHandle);
  }
}

}  // namespace
}  // namespace sfx
