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

// Four run-length pairs of a marker and the count 1, as they stand on the
// output stack (in the string's order: each marker before its count): they
// write nothing and change nothing.
inline constexpr std::uint64_t kIdlePairs = 0x0190019001900190ull;

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }

// Copies n bytes (n at least 1), exactly those, unless one of them is
// `marker`: then it writes nothing and returns false. Up to 16 bytes go in
// two loads and two stores of a word, half a word or a quarter, which may
// overlap and together hold every byte, so that the test for the marker is
// one test of lanes; more go through memchr and memcpy. The strings of
// method 10 are mostly a few bytes long, too short for the calls.
inline bool copyPlainBytes(std::uint8_t* to, const std::uint8_t* from, unsigned n, std::uint8_t marker) {
  if (n > 16) {
    if (std::memchr(from, marker, n) != nullptr) return false;
    std::memcpy(to, from, n);
    return true;
  }
  if (n >= 8) {
    const std::uint64_t head = load(from), tail = load(from + n - 8);
    if ((lanesEqual(head, marker) | lanesEqual(tail, marker)) != 0) return false;
    store(to, head);
    store(to + n - 8, tail);
  } else if (n >= 4) {
    const std::uint32_t head = load32(from), tail = load32(from + n - 4);
    if (lanesEqual(head | std::uint64_t{tail} << 32, marker) != 0) return false;
    store32(to, head);
    store32(to + n - 4, tail);
  } else if (n >= 2) {
    // The upper lanes repeat the first byte, which the test sees anyway.
    const std::uint16_t head = load16(from), tail = load16(from + n - 2);
    if (lanesEqual(head | std::uint64_t{tail} << 16 | std::uint64_t{head} << 32 | std::uint64_t{head} << 48, marker) != 0) return false;
    store16(to, head);
    store16(to + n - 2, tail);
  } else {
    if (from[0] == marker) return false;
    to[0] = from[0];
  }
  return true;
}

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
