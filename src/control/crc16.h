// CRC-16 of the expanded bytes: reflected polynomial A001h (8005h), initial
// value 0, no final XOR. The CRC of "123456789" is BB3Dh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sfx {

constexpr std::array<std::uint16_t, 256> makeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

// Entry i is the CRC of the single byte i.
inline constexpr std::array<std::uint16_t, 256> crcTable = makeCrcTable();

// The running CRC continued over `count` bytes, one at a time through the table.
inline std::uint16_t crc16Update(std::uint16_t crc, std::size_t count, const std::uint8_t* bytes) {
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ crcTable[(crc ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace sfx
