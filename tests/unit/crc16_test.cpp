#include "control/crc16.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(Crc16, TableHoldsPublishedValues) {
  EXPECT_EQ(crcTable[0], 0x0000);
  EXPECT_EQ(crcTable[1], 0xC0C1);
  EXPECT_EQ(crcTable[2], 0xC181);
  EXPECT_EQ(crcTable[3], 0x0140);
  EXPECT_EQ(crcTable[128], 0xA001);
}

TEST(Crc16, CheckValueAndSplitInvariance) {
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16Update(0, 9, text), 0xBB3D);
  EXPECT_EQ(crc16Update(crc16Update(0, 4, text), 5, text + 4), 0xBB3D);
  EXPECT_EQ(crc16Update(0x1234, 0, text), 0x1234);
}

}  // namespace
}  // namespace sfx
