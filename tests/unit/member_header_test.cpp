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
// passes the test, or none. `last` receives the last marker looked at and
// its header as read, if any.
std::optional<std::size_t> plainScan(const std::vector<std::uint8_t>& file, std::size_t from,
                                     std::optional<std::size_t>* last = nullptr,
                                     std::uint8_t lastRaw[kMemberHeaderBytes] = nullptr) {
  for (std::size_t at = from; at < file.size(); ++at) {
    if (file[at] != kMemberMarker) continue;
    std::uint8_t raw[kMemberHeaderBytes];
    clearMemberHeader(raw);
    for (std::size_t k = 0; k < kMemberHeaderBytes && at + k < file.size(); ++k) raw[k] = file[at + k];
    if (last != nullptr) *last = at;
    if (lastRaw != nullptr) std::memcpy(lastRaw, raw, kMemberHeaderBytes);
    if (checkMemberHeader(decodeMemberHeader(raw))) return at;
  }
  return std::nullopt;
}

TEST(CheckMemberHeader, TheTestInPlaceAgreesWithTheDecodedOne) {
  // Every field at and around its limits, the others at random.
  std::mt19937 rng(11);
  const std::uint8_t methods[] = {0, 1, 2, 10, 11, 12, 0x1A, 0xFF};
  const std::uint32_t sizes[] = {0, 1, kMaxUnpackedSize, kMaxUnpackedSize + 1, 0x01CB0000, kMaxPackedSize,
                                 kMaxPackedSize + 1, 0xFFFFFFFF, 0x1A051A05, 0x051A051A};
  for (int trial = 0; trial < 200000; ++trial) {
    std::uint8_t raw[kMemberHeaderBytes];
    for (auto& b : raw) b = static_cast<std::uint8_t>(rng());
    if (trial % 4 != 0) raw[0] = kMemberMarker;
    if (trial % 2 == 0) raw[1] = methods[rng() % 8];
    if (trial % 3 != 0) storeLe32(raw + 15, sizes[rng() % 10]);
    if (trial % 3 != 1) storeLe32(raw + 25, sizes[rng() % 10]);
    ASSERT_EQ(headerBytesPass(raw), checkMemberHeader(decodeMemberHeader(raw))) << "trial " << trial;
  }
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
  // Junk of four kinds: random bytes thick with markers, every byte a
  // marker, pairs 1Ah 05h (each header failing only its unpacked size), and
  // pairs whose headers pass but for one byte here and there.
  for (std::size_t n = 0; n < lengths.size() * 4; ++n) {
    const std::size_t junkLength = lengths[n % lengths.size()];
    const std::size_t kind = n / lengths.size();
    std::vector<std::uint8_t> file = {kMemberMarker, 0x30};  // a damaged header to start from
    for (std::size_t i = 0; i < junkLength; ++i) {
      const unsigned pick = rng() % 16;
      if (kind == 0) {
        file.push_back(pick < 3 ? kMemberMarker : pick < 4 ? 12 : static_cast<std::uint8_t>(rng()));
      } else if (kind == 1) {
        file.push_back(kMemberMarker);
      } else if (kind == 2 || pick != 0) {
        file.push_back(i % 2 == 0 ? kMemberMarker : 0x05);
      } else {
        file.push_back(static_cast<std::uint8_t>(rng() % 3 == 0 ? 0x00 : rng()));
      }
    }
    std::uint8_t good[kMemberHeaderBytes];
    MemberHeader h{};
    h.marker = kMemberMarker;
    h.method = static_cast<std::uint8_t>(1 + rng() % 11);
    h.packedSize = rng() % 1000;
    encodeMemberHeader(h, good);
    // A good header, a cut one, none, or a failing one followed by up to 60
    // bytes without a marker: the last header tested is then whole, and may
    // lie in a piece the scan has read past.
    const unsigned ending = rng() % 4;
    if (ending == 0) file.insert(file.end(), good, good + kMemberHeaderBytes);
    if (ending == 1) file.insert(file.end(), good, good + rng() % kMemberHeaderBytes);
    if (ending == 3) {
      file.insert(file.end(), {kMemberMarker, static_cast<std::uint8_t>(12 + rng() % 200)});
      for (std::size_t k = 27 + rng() % 34; k > 0; --k) file.push_back(static_cast<std::uint8_t>(0x20 + rng() % 64));
    }
    test::writeFile(dir / "junk", test::stringOf(file));

    PosixPlatform platform;
    RunState run(platform);
    run.quietFlag = 1;
    ASSERT_EQ(platform.openForReading(SystemPath((dir / "junk").c_str()), run.memberHandle), 0);
    const HeaderResult result = readMemberHeader(run);
    std::optional<std::size_t> last;
    std::uint8_t lastRaw[kMemberHeaderBytes];
    const std::optional<std::size_t> expected = plainScan(file, 1, &last, lastRaw);
    const std::string what = std::to_string(junkLength) + " bytes of junk of kind " + std::to_string(kind) +
                             ", ending " + std::to_string(ending);
    if (expected) {
      std::uint8_t raw[kMemberHeaderBytes];
      encodeMemberHeader(run.header, raw);
      EXPECT_EQ(std::memcmp(raw, file.data() + *expected, kMemberHeaderBytes), 0) << what;
      EXPECT_EQ(filePosition(run, run.memberHandle), *expected + kMemberHeaderBytes) << what;
      EXPECT_EQ(run.afterMarkerPosition, *expected + 1) << what;
      EXPECT_EQ(result, file[*expected + 1] == 0 ? HeaderResult::End : HeaderResult::Member) << what;
    } else {
      EXPECT_EQ(result, HeaderResult::End) << what;
      // The header left behind is the last one tested, as a scan byte by
      // byte leaves it.
      if (last) {
        std::uint8_t raw[kMemberHeaderBytes];
        encodeMemberHeader(run.header, raw);
        EXPECT_EQ(std::memcmp(raw, lastRaw, kMemberHeaderBytes), 0) << what;
        EXPECT_EQ(run.afterMarkerPosition, *last + 1) << what;
      }
    }
    platform.close(run.memberHandle);
  }
}

}  // namespace
}  // namespace sfx
