/*
 * Converts member headers and trailer heads to and from their file bytes, field by field at fixed
 * offsets, so struct padding and host byte order never matter.
 */
#include "archive/layout.h"

#include <cstring>

namespace sfx {

MemberHeader decodeMemberHeader(const std::uint8_t raw[kMemberHeaderBytes]) {
  MemberHeader h;
  h.marker = raw[0];
  h.method = raw[1];
  // Copied unchecked: a damaged header can leave the name without a NUL.
  std::memcpy(h.name, raw + 2, kNameBytes);
  h.packedSize = loadLe32(raw + 15);
  h.date = loadLe16(raw + 19);
  h.time = loadLe16(raw + 21);
  h.crc = loadLe16(raw + 23);
  h.unpackedSize = loadLe32(raw + 25);
  return h;
}

void encodeMemberHeader(const MemberHeader& h, std::uint8_t raw[kMemberHeaderBytes]) {
  raw[0] = h.marker;
  raw[1] = h.method;
  std::memcpy(raw + 2, h.name, kNameBytes);
  // The 13 name bytes from offset 2 put this field at 15, unaligned, hence the bytewise store.
  storeLe32(raw + 15, h.packedSize);
  storeLe16(raw + 19, h.date);
  storeLe16(raw + 21, h.time);
  storeLe16(raw + 23, h.crc);
  storeLe32(raw + 25, h.unpackedSize);
}

TrailerHead decodeTrailerHead(const std::uint8_t raw[kTrailerHeadBytes]) {
  TrailerHead t;
  t.marker = raw[0];
  t.type = raw[1];
  t.memberIndex = loadLe16(raw + 2);
  // Taken as stored, so bound it before sizing a read by it.
  t.length = loadLe32(raw + 4);
  return t;
}

void encodeTrailerHead(const TrailerHead& t, std::uint8_t raw[kTrailerHeadBytes]) {
  raw[0] = t.marker;
  raw[1] = t.type;
  storeLe16(raw + 2, t.memberIndex);
  storeLe32(raw + 4, t.length);
}

}  // namespace sfx
