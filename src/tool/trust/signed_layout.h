// Where the signature of a file stands, what it covers, and what lies
// around it: the trailer of the archive walked to its end, the signature
// record found there, the fields a Windows program's Authenticode signature
// changes, and bytes added behind everything that nothing covers.
// docs/records.md, "Signature", defines the signed bytes.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/records/extension_writer.h"

namespace sfx::tool {

// Bytes of a file, read at any offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `count` bytes from `offset` into `out`; fewer only at the end.
  virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) = 0;
};

// A file read whole.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override;

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// A file read through the run's platform (the inspecting commands' input).
class PlatformBytes final : public ByteSource {
 public:
  // Throws IoError when `path` cannot be opened.
  PlatformBytes(Platform& sys, const std::string& path);
  ~PlatformBytes() override;
  PlatformBytes(const PlatformBytes&) = delete;
  PlatformBytes& operator=(const PlatformBytes&) = delete;
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override;

 private:
  Platform& sys_;
  std::string path_;
  Handle handle_ = kNoHandle;
  std::uint64_t size_ = 0;
};

// What an Authenticode signature touches in a Windows program (a PE file):
// the header's checksum, the directory entry of the certificate table, and
// the table itself, which it appends at the end of the file.
struct PeSigningFields {
  bool pe = false;
  std::uint64_t checksumOffset = 0;   // 4 bytes
  std::uint64_t certEntryOffset = 0;  // 8 bytes: the table's offset and size
  std::uint32_t tableOffset = 0;      // 0 and 0: no certificate table
  std::uint32_t tableSize = 0;
  bool hasCertificates() const { return tableSize != 0; }
};
inline constexpr std::size_t kPeChecksumBytes = 4;
inline constexpr std::size_t kPeCertEntryBytes = 8;

PeSigningFields peSigningFields(ByteSource& file);

// A signature record found.
struct SignaturePlace {
  std::uint64_t headOffset = 0;  // its head: the signed bytes end here
  std::uint64_t end = 0;         // behind its data
  bool behindClose = false;      // it stands behind the trailer's closing FEh 00h
  SignatureFields fields;
};

// A seal record found: the digest of the archive's bytes from its first
// member header up to the record's head.
struct SealPlace {
  std::uint64_t headOffset = 0;
  std::array<std::uint8_t, kDigestBytes> digest{};
};

struct SignedLayout {
  // The member headers and trailer records walked to their end without a
  // fault; otherwise `problem` tells what stood in the way.
  bool walked = false;
  std::string problem;
  std::uint64_t trailerEnd = 0;  // where the closing FEh 00h stands, or the file's end
  bool closed = false;           // the trailer ends with FEh 00h
  std::optional<SignaturePlace> signature;  // the last signature record
  std::optional<SealPlace> seal;            // the last seal record in the trailer
  PeSigningFields pe;
  // Bytes that no signature covers and that are not where they belong:
  // behind the signature record (but the closing FEh 00h behind it), or
  // behind the trailer of a file without one; an Authenticode certificate
  // table and the up to 7 zero bytes that align it are not counted.
  std::uint64_t strayOffset = 0;
  std::uint64_t strayBytes = 0;
};

// Walks the archive of `file` from its first member header at
// `payloadOffset`. Throws IoError on a read error.
SignedLayout readSignedLayout(ByteSource& file, std::uint64_t payloadOffset);

// Whether the archive's bytes from `payloadOffset` up to the seal's head
// have the digest the seal holds. Throws IoError on a read error.
bool sealHolds(ByteSource& file, std::uint64_t payloadOffset, const SealPlace& seal);

// The key ID as minisign shows it: the 8 bytes as a little-endian number,
// in 16 upper-case hex digits.
std::string keyIdText(const std::uint8_t keyId[8]);

// The bytes a signature at `signedEnd` covers: the file's first `signedEnd`
// bytes, with a PE file's checksum and certificate table entry read as zero.
std::vector<std::uint8_t> signedBytes(const std::vector<std::uint8_t>& file, std::uint64_t signedEnd,
                                      const PeSigningFields& pe);

}  // namespace sfx::tool
