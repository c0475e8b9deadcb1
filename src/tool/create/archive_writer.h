// Builds the archive part of a self-extracting file: the member headers with
// their packed data, the end marker and the trailer area.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/sha256.h"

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
  // What the packer found of the file beside the header's fields, for the
  // member's extension record; not written by the archive writer.
  std::int64_t modified = 0;            // seconds since 1970-01-01 UTC
  std::optional<std::uint16_t> mode;    // POSIX permission bits, where the system keeps them
  std::optional<std::array<std::uint8_t, kSha256Bytes>> digest;  // SHA-256 of the expanded bytes, when asked for
};

// One TrailerRecord: an 8-byte head with `type`, `memberIndex` and the length
// of `data`, then `data`.
struct TrailerSpec {
  std::uint8_t type;
  std::uint16_t memberIndex;
  std::vector<std::uint8_t> data;
};

// Where the bytes of an archive go as they are made.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// Writes an archive to a sink as it goes: each member's header and data as
// the member is added, then the end marker and the trailer. The bytes are
// exactly those of writeArchive for the same members and trailer, and the
// same checks throw the same errors, before anything of that member is
// written. Small pieces are gathered before they reach the sink.
class ArchiveWriter {
 public:
  // With `digest`, the writer keeps the SHA-256 of every byte it writes.
  explicit ArchiveWriter(ByteSink& sink, bool digest = false);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  void addMember(const MemberSpec& m);
  // The end marker, the trailer records and the end of the trailer; then
  // everything is in the sink.
  void finish(const std::vector<TrailerSpec>& trailer);
  // finish in two steps, for a record that depends on the bytes before it:
  // addTrailer writes the end marker (before the first records) and the
  // records, end the end of the trailer.
  void addTrailer(const std::vector<TrailerSpec>& trailer);
  void end();
  // Bytes of the archive so far.
  std::uint64_t size() const { return size_; }
  // The SHA-256 of the archive's bytes so far; only with `digest`.
  std::array<std::uint8_t, kSha256Bytes> digest() const;

 private:
  void put(const std::uint8_t* bytes, std::size_t count);
  void flush();

  ByteSink& sink_;
  std::vector<std::uint8_t> pending_;  // gathered bytes: the first filled_ of them
  std::size_t filled_ = 0;
  std::uint64_t size_ = 0;
  bool endMarked_ = false;
  bool digesting_;
  Sha256 sha_{};
};

// The bytes that a trailer takes behind the last member: the end marker, the
// records and the end of the trailer.
std::uint64_t trailerBytes(const std::vector<TrailerSpec>& trailer);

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
