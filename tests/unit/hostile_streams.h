// Packed streams that expand without bound, or keep a decoder busy without
// output, made in a few kilobytes by the stream builders: for the stream
// driver's suite, the end-to-end tests of hostile archives and the fuzz
// corpus. Each says what it expands to, so that a member made of it can
// carry the CRC it would have.
#pragma once

#include <cstdint>
#include <vector>

#include "control/crc16.h"
#include "unit/method10_test_helpers.h"
#include "unit/method11_test_helpers.h"

namespace sfx::test {

struct HostileStream {
  std::vector<std::uint8_t> packed;
  std::uint64_t output = 0;  // bytes it expands to, all of them 'A'
  std::uint64_t staged = 0;  // method 10: bytes its strings stage
};

// Method 10: after 'A', strings made of the run pair 90h `count` that grow by
// a pair every four codes, `rounds` times, then the longest of them again
// until `stagedAtLeast` bytes are staged. Each pair writes `count` - 1 more
// 'A's: with 255 a string of k pairs writes 254 k bytes, with 1 nothing at
// all. Four codes a round make four entries; the rounds stop short of a full
// dictionary, and the longest string's chain, used by every code that
// follows, keeps the highest counters, so no replacement takes it.
//
// The codes of a round, with P the longest string so far (k pairs) and E
// the entry of one pair: P; E, which makes X = P 90h; X; the literal
// `count`, which makes P 90h `count`, the next P.
inline HostileStream method10RunPairs(std::uint8_t count, unsigned rounds, std::uint64_t stagedAtLeast = 0) {
  method10::testing::StreamBuilder s;
  HostileStream h;
  const std::uint64_t perPair = count - 1u;
  s.literal('A').literal(method10::kRunMarker).literal(count);  // entry 2: 90h count
  h.output = 1 + perPair;
  h.staged = 3;
  const unsigned pair = 2;
  unsigned longest = pair;
  std::uint64_t k = 1;
  for (unsigned r = 0; r < rounds && s.entries() + 4 <= method10::kMaxEntries; ++r) {
    s.entry(longest).entry(pair);
    const unsigned x = s.entries();
    s.entry(x).literal(count);
    longest = s.entries();
    h.output += (2 * k + 2) * perPair;
    h.staged += 4 * k + 4;
    ++k;
  }
  while (h.staged < stagedAtLeast) {
    s.entry(longest);
    h.output += k * perPair;
    h.staged += 2 * k;
  }
  h.packed = s.end().bytes();
  return h;
}

// Method 11: 'A', then `matches` matches of 255 bytes at distance 1.
inline HostileStream method11LongMatches(std::size_t matches) {
  method11::testing::StreamBuilder s({'A', method11::kEndSymbol, method11::kLargestSymbol});
  s.literal('A');
  for (std::size_t i = 0; i < matches; ++i) s.match(255, 1);
  HostileStream h;
  h.packed = s.end().bytes();
  h.output = 1 + 255 * static_cast<std::uint64_t>(matches);
  return h;
}

// The CRC-16 of `n` bytes 'A'.
inline std::uint16_t crcOfAs(std::uint64_t n) {
  const std::vector<std::uint8_t> block(1 << 16, 'A');
  std::uint16_t crc = 0;
  for (; n >= block.size(); n -= block.size()) {
    crc = crc16Update(crc, static_cast<std::uint32_t>(block.size()), block.data());
  }
  return crc16Update(crc, static_cast<std::uint32_t>(n), block.data());
}

}  // namespace sfx::test
