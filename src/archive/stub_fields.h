// The two fields of the program image that describe the self-extracting file
// it heads: where the archive begins and the file's own 8.3 name.
//
// They live in one small record of the image that starts with a 16-byte
// signature found nowhere else in it, so that a tool joining an archive to the
// program can find the record with certainty and fill it in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/layout.h"

namespace sfx {

inline constexpr std::uint8_t kStubSignature[16] = {0xA7, 'S', 'F', 'X', '-', 'F', 'I', 'E',
                                                    'L', 'D', 'S', 0x5C, 0x19, 0x8E, 0x03, 0xD1};

// The record as it lies in the image, byte for byte.
struct StubRecord {
  std::uint8_t signature[16];
  std::uint8_t payloadOffset[4];  // little-endian; 0 while no archive is joined
  char selfName[kNameBytes];      // NUL-terminated 8.3 name
  std::uint8_t reserved[3];
};
static_assert(sizeof(StubRecord) == 36);
inline constexpr std::size_t kStubPayloadOffsetAt = 16;  // within the record
inline constexpr std::size_t kStubSelfNameAt = 20;

struct StubFields {
  std::uint32_t payloadOffset;
  char selfName[kNameBytes];
};

// The fields of the running program's own image.
StubFields ownStubFields();

}  // namespace sfx
