/*
 * Checks the faster ways of working out a CRC-16 against crc16UpdatePlain, which serves as the
 * reference and is itself held to the known check value 0xBB3D for "123456789". The table comes
 * first, then the slices derived from it, then the slicing and folding forms over many lengths,
 * starts and running values. The random generators have fixed seeds, so a failure repeats with the
 * same data.
 */
#include "control/crc16.h"
#include "control/crc16_folding.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sfx {
namespace {

TEST(Crc16, TableHoldsPublishedValues) {
  EXPECT_EQ(crcTable[0], 0x0000);
  EXPECT_EQ(crcTable[1], 0xC0C1);
  EXPECT_EQ(crcTable[2], 0xC181);
  EXPECT_EQ(crcTable[3], 0x0140);
  // Only the top bit of 128 is set, so it reaches the low end at the eighth shift and leaves the
  // reversed polynomial 0xA001 itself.
  EXPECT_EQ(crcTable[128], 0xA001);
}

TEST(Crc16, CheckValueAndSplitInvariance) {
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16Update(0, 9, text), 0xBB3D);
  EXPECT_EQ(crc16Update(crc16Update(0, 4, text), 5, text + 4), 0xBB3D);
  EXPECT_EQ(crc16Update(0x1234, 0, text), 0x1234);
}

TEST(Crc16, SlicesAreTheTableAndTheTableWithZeroBytesBehind) {
  EXPECT_EQ(crcSlices[0], crcTable);
  for (unsigned k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; i += 17) {
      // The other bytes are zero, so k + 1 bytes are the value i with k zero bytes behind it.
      std::uint8_t bytes[8] = {static_cast<std::uint8_t>(i)};
      EXPECT_EQ(crcSlices[k][i], crc16UpdatePlain(0, k + 1, bytes)) << "slice " << k << ", entry " << i;
    }
  }
}

TEST(Crc16, SlicesWorkedOutAtRunTimeAreTheConstantOnes) {
  CrcSlices built;
  // Filled with a pattern first, so that entries the builder failed to write would stand out.
  for (auto& slice : built) slice.fill(0x5A5A);
  buildCrcSlices(built);
  EXPECT_EQ(built, crcSlices);
}

TEST(Crc16, EightAtATimeGivesThePlainCrcAtEveryLengthAndStart) {
  std::mt19937 rng(16);
  std::vector<std::uint8_t> bytes(300);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  // Starts 0 to 8 take in every offset within an eight-byte step.
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t count = 0; start + count <= bytes.size(); ++count) {
      const std::uint16_t crc = static_cast<std::uint16_t>(rng());
      ASSERT_EQ(crc16Update(crc, count, bytes.data() + start), crc16UpdatePlain(crc, count, bytes.data() + start))
          << "start " << start << ", " << count << " bytes";
    }
  }
  EXPECT_EQ(crc16UpdatePlain(0, 9, reinterpret_cast<const std::uint8_t*>("123456789")), 0xBB3D);
}

TEST(Crc16, FoldingGivesThePlainCrcAtEveryLengthStartAndRunningValue) {
  if (crc16FastestForm() != Crc16Form::Folding) GTEST_SKIP() << "no carry-less multiply here";
  std::mt19937 rng(17);
  std::vector<std::uint8_t> bytes(65024 + 16);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  // A failed ASSERT_EQ leaves only this lambda, so the loops below go on to the other lengths.
  auto holds = [&](std::size_t start, std::size_t count) {
    const std::uint16_t crc = static_cast<std::uint16_t>(rng());
    ASSERT_EQ(crc16UpdateIn(Crc16Form::Folding, crcSlices, crc, count, bytes.data() + start),
              crc16UpdatePlain(crc, count, bytes.data() + start))
        << "start " << start << ", " << count << " bytes";
  };
  for (std::size_t start = 0; start < 17; ++start) {
    for (std::size_t count = 0; count <= 600; ++count) holds(start, count);
  }
  // From start 3 the longest run ends at byte 65027, within the 65040 of the buffer.
  for (const std::size_t count : {4095u, 4096u, 4097u, 65024u}) holds(3, count);
  // Runs of one byte value, where a fault in the folding constants would
  // cancel least.
  for (const std::uint8_t b : {0x00, 0xFF, 0x80, 0x01}) {
    std::fill(bytes.begin(), bytes.begin() + 1000, b);
    holds(0, 1000);
  }
  const std::vector<std::uint8_t> digits(1000, '9');
  EXPECT_EQ(crc16UpdateIn(Crc16Form::Folding, crcSlices, 0, digits.size(), digits.data()),
            crc16UpdatePlain(0, digits.size(), digits.data()));
}

TEST(Crc16, TheSlicesFormIsTheSlices) {
  std::vector<std::uint8_t> bytes(1000);
  // As 7 is odd, i * 7 modulo 256 takes every byte value within 256 steps.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(crc16UpdateIn(Crc16Form::Slices, crcSlices, 0x1234, bytes.size(), bytes.data()),
            crc16UpdatePlain(0x1234, bytes.size(), bytes.data()));
}

}  // namespace
}  // namespace sfx
