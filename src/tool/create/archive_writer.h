// Builds the archive part of a self-extracting file: the member headers with
// their packed data, the end marker and the trailer area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sfx::tool {

// One member as it goes into the archive. `packed` is the member's data as
// stored (for method 2 the file's bytes themselves); the other fields are
// written into its MemberHeader unchanged.
struct MemberSpec {
  std::string name;
  std::uint8_t method = 2;
  std::vector<std::uint8_t> packed;
  std::uint16_t date = 0, time = 0, crc = 0;
  std::uint32_t unpackedSize = 0;
};

// One TrailerRecord: an 8-byte head with `type`, `memberIndex` and the length
// of `data`, then `data`.
struct TrailerSpec {
  std::uint8_t type;
  std::uint16_t memberIndex;
  std::vector<std::uint8_t> data;
};

// Bytes from the first MemberHeader through the end marker 1Ah 00h and the
// trailer records, ended by FEh 00h.
//
// Every field is written as given, so that tests can build archives that the
// reader must refuse: any method byte, any raw name of up to 12 bytes (put
// into the 13-byte field NUL-terminated, the rest zero), any sizes and CRC.
// Checking that a name is a proper 8.3 name is the caller's job.
// Throws std::invalid_argument for what cannot be encoded at all: a name of
// more than 12 bytes, packed data of 2^31 bytes or more, trailer data of
// 2^32 bytes or more.
std::vector<std::uint8_t> writeArchive(const std::vector<MemberSpec>& members,
                                       const std::vector<TrailerSpec>& trailer = {});

// A stored member of `data`: method 2, `crc` the CRC-16 of `data`,
// `unpackedSize` its length, `packed` the data itself.
MemberSpec storedMember(std::string name, std::vector<std::uint8_t> data, std::uint16_t date = 0,
                        std::uint16_t time = 0);

}  // namespace sfx::tool
