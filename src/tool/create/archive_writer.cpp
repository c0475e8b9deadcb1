#include "tool/create/archive_writer.h"

#include <cstring>
#include <stdexcept>

#include "archive/layout.h"
#include "control/crc16.h"

namespace sfx::tool {

namespace {

void appendHeader(std::vector<std::uint8_t>& out, const MemberSpec& m) {
  if (m.name.size() > kNameBytes - 1) {
    throw std::invalid_argument("member name \"" + m.name + "\" is longer than 12 bytes");
  }
  if (m.packed.size() > kMaxPackedSize) {
    throw std::invalid_argument("member \"" + m.name + "\" has 2^31 packed bytes or more");
  }
  MemberHeader h{};
  h.marker = kMemberMarker;
  h.method = m.method;
  std::memcpy(h.name, m.name.data(), m.name.size());
  h.packedSize = static_cast<std::uint32_t>(m.packed.size());
  h.date = m.date;
  h.time = m.time;
  h.crc = m.crc;
  h.unpackedSize = m.unpackedSize;
  std::uint8_t raw[kMemberHeaderBytes];
  encodeMemberHeader(h, raw);
  out.insert(out.end(), raw, raw + kMemberHeaderBytes);
}

void appendRecord(std::vector<std::uint8_t>& out, const TrailerSpec& t) {
  if (t.data.size() > 0xFFFFFFFFu) throw std::invalid_argument("trailer record of 2^32 bytes or more");
  TrailerHead head{kTrailerMarker, t.type, t.memberIndex, static_cast<std::uint32_t>(t.data.size())};
  std::uint8_t raw[kTrailerHeadBytes];
  encodeTrailerHead(head, raw);
  out.insert(out.end(), raw, raw + kTrailerHeadBytes);
  out.insert(out.end(), t.data.begin(), t.data.end());
}

}  // namespace

std::vector<std::uint8_t> writeArchive(const std::vector<MemberSpec>& members,
                                       const std::vector<TrailerSpec>& trailer) {
  std::vector<std::uint8_t> out;
  for (const MemberSpec& m : members) {
    appendHeader(out, m);
    out.insert(out.end(), m.packed.begin(), m.packed.end());
  }
  out.push_back(kMemberMarker);
  out.push_back(0);
  for (const TrailerSpec& t : trailer) appendRecord(out, t);
  // The trailer area ends with the first two bytes of a type-0 head; the
  // reader takes the end of the file behind them as the end of the records.
  out.push_back(kTrailerMarker);
  out.push_back(kRecordEnd);
  return out;
}

MemberSpec storedMember(std::string name, std::vector<std::uint8_t> data, std::uint16_t date,
                        std::uint16_t time) {
  MemberSpec m;
  m.name = std::move(name);
  m.method = 2;
  m.date = date;
  m.time = time;
  m.crc = crc16Update(0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  m.packed = std::move(data);
  return m;
}

}  // namespace sfx::tool
