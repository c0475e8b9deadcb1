/*
 * Turns members and trailer records into the archive's byte stream. Everything passes through put,
 * which counts, optionally hashes and gathers the bytes before the sink sees them. Members come
 * first, then trailer records, then end; finish does the last two together. The destructor does
 * not flush, so bytes still gathered reach the sink only through end or finish.
 */
#include "tool/create/archive_writer.h"

#include <cstring>
#include <stdexcept>

#include "archive/layout.h"
#include "control/crc16.h"

namespace sfx::tool {

namespace {

// Pieces smaller than this are gathered before they go to the sink.
constexpr std::size_t kGather = 65536;

void encodeHeader(const MemberSpec& m, std::uint8_t* raw) {
  // One byte of the field is kept for the closing NUL; the zeroed header below supplies it.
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
  encodeMemberHeader(h, raw);
}

void checkRecord(const TrailerSpec& t) {
  // The head holds the length in 32 bits; a longer record would be cut by the cast in addTrailer.
  if (t.data.size() > 0xFFFFFFFFu) throw std::invalid_argument("trailer record of 2^32 bytes or more");
}

class VectorSink : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
  void write(const std::uint8_t* bytes, std::size_t count) override { out_.insert(out_.end(), bytes, bytes + count); }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace

ArchiveWriter::ArchiveWriter(ByteSink& sink, bool digest) : sink_(sink), pending_(kGather), digesting_(digest) {
  if (digesting_) sha256Init(sha_, sha256FastestForm());
}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::put(const std::uint8_t* bytes, std::size_t count) {
  // Counted and hashed before gathering, so size and digest also cover bytes the sink has not
  // received yet.
  size_ += count;
  if (digesting_) sha256Update(sha_, bytes, count);
  // With 65000 bytes gathered, 536 are free: a piece of 1000 flushes first and then starts the
  // buffer afresh.
  if (count > kGather - filled_) flush();
  // Nothing older can be waiting here: with any byte gathered, a piece this large has just caused
  // a flush, so order is kept.
  if (count >= kGather) {
    sink_.write(bytes, count);
    return;
  }
  if (count != 0) std::memcpy(pending_.data() + filled_, bytes, count);
  filled_ += count;
}

void ArchiveWriter::flush() {
  if (filled_ != 0) sink_.write(pending_.data(), filled_);
  filled_ = 0;
}

void ArchiveWriter::addMember(const MemberSpec& m) {
  std::uint8_t raw[kMemberHeaderBytes];
  encodeHeader(m, raw);
  put(raw, kMemberHeaderBytes);
  put(m.packed.data(), m.packed.size());
}

void ArchiveWriter::finish(const std::vector<TrailerSpec>& trailer) {
  addTrailer(trailer);
  end();
}

void ArchiveWriter::addTrailer(const std::vector<TrailerSpec>& trailer) {
  // All records are checked before the first byte goes out, so a refused one leaves the archive as
  // it was.
  for (const TrailerSpec& t : trailer) checkRecord(t);
  // Written once, however many times addTrailer is called.
  if (!endMarked_) {
    const std::uint8_t endMarker[] = {kMemberMarker, 0};
    put(endMarker, sizeof endMarker);
    endMarked_ = true;
  }
  for (const TrailerSpec& t : trailer) {
    TrailerHead head{kTrailerMarker, t.type, t.memberIndex, static_cast<std::uint32_t>(t.data.size())};
    std::uint8_t raw[kTrailerHeadBytes];
    encodeTrailerHead(head, raw);
    put(raw, kTrailerHeadBytes);
    put(t.data.data(), t.data.size());
  }
}

void ArchiveWriter::end() {
  // Adds no record, but writes the end marker if no earlier call did.
  addTrailer({});
  // The trailer area ends with the first two bytes of a type-0 head; the
  // reader takes the end of the file behind them as the end of the records.
  const std::uint8_t end[] = {kTrailerMarker, kRecordEnd};
  put(end, sizeof end);
  flush();
}

std::array<std::uint8_t, kSha256Bytes> ArchiveWriter::digest() const {
  if (!digesting_) throw std::logic_error("the archive writer keeps no digest");
  // Finishing works on a copy, so the running hash can take further bytes afterwards.
  Sha256 copy = sha_;
  std::array<std::uint8_t, kSha256Bytes> out{};
  sha256Final(copy, out.data());
  return out;
}

std::uint64_t trailerBytes(const std::vector<TrailerSpec>& trailer) {
  std::uint64_t bytes = 4;  // the end marker and the end of the trailer
  for (const TrailerSpec& t : trailer) bytes += kTrailerHeadBytes + t.data.size();
  return bytes;
}

std::vector<std::uint8_t> writeArchive(const std::vector<MemberSpec>& members,
                                       const std::vector<TrailerSpec>& trailer) {
  std::vector<std::uint8_t> out;
  VectorSink sink(out);
  ArchiveWriter writer(sink);
  for (const MemberSpec& m : members) writer.addMember(m);
  writer.finish(trailer);
  return out;
}

MemberSpec storedMember(std::string name, std::vector<std::uint8_t> data, std::uint16_t date,
                        std::uint16_t time) {
  MemberSpec m;
  m.name = std::move(name);
  m.method = 2;
  m.date = date;
  m.time = time;
  // CRC and length are taken before the move below empties data.
  m.crc = crc16Update(0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  m.packed = std::move(data);
  return m;
}

}  // namespace sfx::tool
