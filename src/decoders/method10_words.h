// Eight bytes at a time: small helpers with which the replacement scan of
// method 10 ages eight counters a step (scanCountersWords). Lane k of a word
// is bit 8k to 8k + 7; loaded from memory, lane k is the byte at offset k
// only on little-endian hosts (kWordLanes), so elsewhere the scan goes one
// counter at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace sfx::method10::words {

inline constexpr bool kWordLanes = std::endian::native == std::endian::little;

inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ull;
inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;

inline std::uint64_t load(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// 80h in every lane that is 0, 00h in every other lane (exact, no carries
// between lanes).
inline std::uint64_t zeroLanes(std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; }

// 80h in every lane equal to `b`.
inline std::uint64_t lanesEqual(std::uint64_t v, std::uint8_t b) { return zeroLanes(v ^ (kOnes * b)); }

// All bits of the first n lanes (n from 0 to 8).
inline std::uint64_t firstLanes(unsigned n) { return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1; }

// The number of the first lane flagged in a nonzero mask of zeroLanes.
inline unsigned firstFlagged(std::uint64_t mask) { return static_cast<unsigned>(std::countr_zero(mask)) / 8; }

// Every lane less one, 0 becoming FFh.
inline std::uint64_t decremented(std::uint64_t v) { return ((v | kHigh) - kOnes) ^ (~v & kHigh); }

inline unsigned lane(std::uint64_t v, unsigned k) { return static_cast<unsigned>(v >> (8 * k)) & 0xFFu; }

inline unsigned lesser(unsigned a, unsigned b) { return a < b ? a : b; }

// The lowest of the eight lanes.
inline unsigned lowestLane(std::uint64_t v) {
  const unsigned a = lesser(lane(v, 0), lane(v, 1));
  const unsigned b = lesser(lane(v, 2), lane(v, 3));
  const unsigned c = lesser(lane(v, 4), lane(v, 5));
  const unsigned d = lesser(lane(v, 6), lane(v, 7));
  return lesser(lesser(a, b), lesser(c, d));
}

}  // namespace sfx::method10::words
