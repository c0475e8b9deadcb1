#include <gtest/gtest.h>

#include <cstring>

#include "archive/layout.h"
#include "archive/member_reader.h"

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

}  // namespace
}  // namespace sfx
