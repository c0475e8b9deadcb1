// The fixed prefix code of the upper part of a method-11 match distance.
//
// 64 upper distance symbols. Symbol 0 has a 3-bit codeword, 1-3 have 4 bits,
// 4-11 five, 12-23 six, 24-47 seven and 48-63 eight. The codewords are the
// canonical code for these lengths, read most significant digit first; within
// one length the symbols take the words in the order of their bit-reversed
// values. The stream is read from bit 0 of each byte up, so a word's
// bit-reversed value is exactly what it looks like as a field of the stream.
//
// All three tables are computed from the code lengths at compile time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace sfx::method11 {

inline constexpr unsigned kDistanceSymbols = 64;

// The codeword length of every upper distance symbol.
constexpr std::array<std::uint8_t, kDistanceSymbols> makeDistanceLengths() {
  std::array<std::uint8_t, kDistanceSymbols> lengths{};
  for (unsigned s = 0; s < kDistanceSymbols; ++s) {
    lengths[s] = s < 1 ? 3 : s < 4 ? 4 : s < 12 ? 5 : s < 24 ? 6 : s < 48 ? 7 : 8;
  }
  return lengths;
}

inline constexpr std::array<std::uint8_t, kDistanceSymbols> distanceLengths = makeDistanceLengths();

constexpr unsigned reverseBits(unsigned value, unsigned width) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < width; ++i) reversed |= ((value >> i) & 1u) << (width - 1 - i);
  return reversed;
}

// The codeword of every symbol as a stream field: bit 0 is the first bit read.
constexpr std::array<std::uint8_t, kDistanceSymbols> makeDistanceCodes() {
  std::array<std::uint8_t, kDistanceSymbols> codes{};
  unsigned word = 0;      // next canonical word, most significant digit first
  unsigned wordBits = 0;  // its length
  unsigned s = 0;
  while (s < kDistanceSymbols) {
    const unsigned length = distanceLengths[s];
    word <<= length - wordBits;
    wordBits = length;
    unsigned first = s;
    while (s < kDistanceSymbols && distanceLengths[s] == length) ++s;
    // The words of this length, as stream fields, handed out in rising order.
    std::array<unsigned, kDistanceSymbols> fields{};
    const unsigned count = s - first;
    for (unsigned i = 0; i < count; ++i) fields[i] = reverseBits(word + i, length);
    for (unsigned i = 1; i < count; ++i) {
      for (unsigned j = i; j > 0 && fields[j - 1] > fields[j]; --j) {
        const unsigned t = fields[j];
        fields[j] = fields[j - 1];
        fields[j - 1] = t;
      }
    }
    for (unsigned i = 0; i < count; ++i) codes[first + i] = static_cast<std::uint8_t>(fields[i]);
    word += count;
  }
  return codes;
}

inline constexpr std::array<std::uint8_t, kDistanceSymbols> distanceCodes = makeDistanceCodes();

// Indexed by the next 8 bits of the stream (the first bit as bit 0): the
// symbol whose codeword those bits begin with.
constexpr std::array<std::uint8_t, 256> makeDistanceLookup() {
  std::array<std::uint8_t, 256> lookup{};
  for (unsigned s = 0; s < kDistanceSymbols; ++s) {
    const unsigned step = 1u << distanceLengths[s];
    for (unsigned i = distanceCodes[s]; i < 256; i += step) lookup[i] = static_cast<std::uint8_t>(s);
  }
  return lookup;
}

inline constexpr std::array<std::uint8_t, 256> distanceLookup = makeDistanceLookup();

// Number of plain lower distance bits for a match whose position is q (60
// plus the bytes produced before it): the significant bits of q less 6, 0 to 7.
constexpr unsigned lowerBitCount(std::uint32_t q) {
  const unsigned width = static_cast<unsigned>(std::bit_width(q));
  return width <= 6 ? 0 : width >= 13 ? 7 : width - 6;
}

}  // namespace sfx::method11
