// The layout of a self-extracting file: the records of the archive behind the
// program image. All numbers in the file are little-endian.
//
//   payloadOffset   member 1: MemberHeader (29 bytes), packedSize bytes of data
//                   member 2, 3, ... laid out the same way
//                   end marker 1Ah 00h
//                   trailer area: TrailerRecords, ended by FEh 00h
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx {

inline constexpr std::uint8_t kMemberMarker = 0x1A;
inline constexpr std::uint8_t kTrailerMarker = 0xFE;
inline constexpr std::size_t kMemberHeaderBytes = 29;
inline constexpr std::size_t kTrailerHeadBytes = 8;
inline constexpr std::size_t kNameBytes = 13;
inline constexpr std::uint8_t kHighestMethod = 11;
// The method of a member stored as it is, copied without a decoder.
inline constexpr std::uint8_t kStoredMethod = 2;
// unpackedSize may not exceed this: its upper 16 bits are at most 01CAh.
inline constexpr std::uint32_t kMaxUnpackedSize = 0x01CAFFFF;  // 30,081,023
inline constexpr std::uint32_t kMaxPackedSize = 0x7FFFFFFF;

// The 29-byte header in front of each member. With method 0 its first two
// bytes are the end marker and no other field counts.
struct MemberHeader {
  std::uint8_t marker;         // always 1Ah
  std::uint8_t method;         // 0 end marker; 2 stored; 10, 11 packed
  char name[kNameBytes];       // 8.3 name, NUL-terminated within the 13 bytes
  std::uint32_t packedSize;    // packed bytes behind the header, below 2^31
  std::uint16_t date;          // DOS date: year-1980 <<9 | month <<5 | day
  std::uint16_t time;          // DOS time: hours <<11 | minutes <<5 | seconds/2
  std::uint16_t crc;           // CRC-16 of the unpacked bytes
  std::uint32_t unpackedSize;  // at most kMaxUnpackedSize
};

// The 8-byte head of a trailer record; `length` data bytes follow it.
struct TrailerHead {
  std::uint8_t marker;         // always FEh
  std::uint8_t type;           // 0 end, 1 note text, 2 stored path, others unused
  std::uint16_t memberIndex;   // 0 the archive as a whole, k the k-th member
  std::uint32_t length;        // data bytes behind the head
};

inline constexpr std::uint8_t kRecordEnd = 0;
inline constexpr std::uint8_t kRecordNote = 1;
inline constexpr std::uint8_t kRecordPath = 2;
// memberIndex value that means no trailer record is pending.
inline constexpr std::uint16_t kNoRecord = 0xFFFF;

// Little-endian field access.
inline std::uint16_t loadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t loadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void storeLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void storeLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Conversions between the records and their bytes in the file.
MemberHeader decodeMemberHeader(const std::uint8_t raw[kMemberHeaderBytes]);
void encodeMemberHeader(const MemberHeader& header, std::uint8_t raw[kMemberHeaderBytes]);
TrailerHead decodeTrailerHead(const std::uint8_t raw[kTrailerHeadBytes]);
void encodeTrailerHead(const TrailerHead& head, std::uint8_t raw[kTrailerHeadBytes]);

}  // namespace sfx
