// CRC-16 of the expanded bytes: reflected polynomial A001h (8005h), initial
// value 0, no final XOR. The CRC of "123456789" is BB3Dh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sfx {

// Slice k, entry i: what byte i contributes to the CRC when k more bytes
// follow it, that is the CRC of byte i and k zero bytes. Slice 0 is crcTable:
// entry i is the CRC of the single byte i.
using CrcSlices = std::array<std::array<std::uint16_t, 256>, 8>;

// Fills every entry of `slices`. Also run at run time: a run works out its
// own copy (RunState::crcSlices), so that the program's file need not carry
// the 4 KB.
constexpr void buildCrcSlices(CrcSlices& slices) {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    slices[0][i] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < slices.size(); ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned before = slices[k - 1][i];
      slices[k][i] = static_cast<std::uint16_t>((before >> 8) ^ slices[0][before & 0xFF]);
    }
  }
}

constexpr CrcSlices makeCrcSlices() {
  CrcSlices slices{};
  buildCrcSlices(slices);
  return slices;
}

inline constexpr CrcSlices crcSlices = makeCrcSlices();
inline constexpr const std::array<std::uint16_t, 256>& crcTable = crcSlices[0];

// The running CRC continued over `count` bytes, one at a time through the
// table, as the rule reads: the plain form, the reference for crc16Update.
inline std::uint16_t crc16UpdatePlain(std::uint16_t crc, std::size_t count, const std::uint8_t* bytes) {
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ crcTable[(crc ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

// The same as crc16UpdatePlain, eight bytes a step, through the slices `t`:
// the CRC is linear, so the eight bytes' contributions are looked up side by
// side and combined, the running CRC folded into the first two of them. The
// last bytes go one at a time.
inline std::uint16_t crc16Update(const CrcSlices& t, std::uint16_t crc, std::size_t count, const std::uint8_t* bytes) {
  for (; count >= 8; count -= 8, bytes += 8) {
    const unsigned x = crc ^ (bytes[0] | unsigned{bytes[1]} << 8);
    crc = static_cast<std::uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^
                                     t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]]);
  }
  for (; count > 0; --count, ++bytes) crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFF]);
  return crc;
}

inline std::uint16_t crc16Update(std::uint16_t crc, std::size_t count, const std::uint8_t* bytes) {
  return crc16Update(crcSlices, crc, count, bytes);
}

}  // namespace sfx
