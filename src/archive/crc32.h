// CRC-32 as in zip and PNG: reflected polynomial EDB88320h (04C11DB7h),
// initial value FFFFFFFFh, final XOR FFFFFFFFh. The CRC of "123456789" is
// CBF43926h. It checks the extension records, a few kilobytes at most, so it
// goes bit by bit: no table in the image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx {

inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;

// The running register continued over `count` bytes.
constexpr std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// The CRC from the running register.
constexpr std::uint32_t crc32Final(std::uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

}  // namespace sfx
