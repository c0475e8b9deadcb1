/*
 * Finds where the parts of a signed archive file lie and prepares the bytes that its seal and
 * signature are checked over. readSignedLayout reads through a ByteSource, backed by a buffer or
 * an open file, and goes in file order: PE fields, member headers, trailer records, then whatever
 * stands behind them. A broken structure ends the walk with a problem text before walked is set.
 * sealHolds takes a seal place found this way and hashes the range in front of it, while
 * signedBytes uses the PE fields to blank what signing changes.
 */
#include "tool/trust/signed_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/extension_record.h"
#include "archive/layout.h"
#include "archive/sha256.h"
#include "control/run_state.h"
#include "tool/errors.h"

namespace sfx::tool {

// Reads short at the end of the buffer and returns 0 at or behind it, so callers must compare the
// count they get with the one they asked for.
std::size_t MemoryBytes::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

PlatformBytes::PlatformBytes(Platform& sys, const std::string& path) : sys_(sys), path_(path) {
  if (sys.openForReading(SystemPath(path.c_str()), handle_) != dos::kOk) throw IoError("cannot open " + path);
  // The platform tells no size: the last byte that can be read is found by
  // doubling, then halving, the offset tried.
  auto present = [this](std::uint64_t offset) {
    std::uint8_t byte;
    sys_.seek(handle_, static_cast<std::int64_t>(offset), SeekOrigin::FromStart);
    std::uint32_t got = 0;
    if (sys_.read(handle_, &byte, 1, got) != dos::kOk) throw IoError("cannot read " + path_);
    return got == 1;
  };
  // The search below needs a first byte that is present; an empty file leaves before size_ is set.
  if (!present(0)) return;
  std::uint64_t low = 0, high = 1;  // low present, high not yet known
  // With 5 bytes, offsets 1, 2 and 4 are present and 8 is not, so low is 4 and high 8. Halving
  // tries 6 and 5, both absent, and the size is 4 + 1 = 5.
  while (present(high)) {
    low = high;
    high *= 2;
  }
  while (high - low > 1) {
    // Keeps low on a byte that is present and high on one that is not, until they are neighbours.
    const std::uint64_t mid = low + (high - low) / 2;
    (present(mid) ? low : high) = mid;
  }
  size_ = low + 1;
}

PlatformBytes::~PlatformBytes() { sys_.close(handle_); }

std::size_t PlatformBytes::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  if (offset >= size_) return 0;
  sys_.seek(handle_, static_cast<std::int64_t>(offset), SeekOrigin::FromStart);
  std::size_t done = 0;
  while (done < count) {
    // Pieces of at most 1 MiB keep the count within the 32 bits that read takes; the loop also
    // makes up for reads that return less than asked.
    const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::size_t>(count - done, 1u << 20));
    std::uint32_t got = 0;
    if (sys_.read(handle_, out + done, want, got) != dos::kOk) throw IoError("cannot read " + path_);
    if (got == 0) break;
    done += got;
  }
  return done;
}

namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kCertificateDirectory = 4;

bool readExactly(ByteSource& file, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  return file.readAt(offset, out, count) == count;
}

}  // namespace

PeSigningFields peSigningFields(ByteSource& file) {
  PeSigningFields fields;
  std::uint8_t mz[0x40];
  // A file too short or without the MZ mark is no error: the fields go back as they were
  // initialised.
  if (!readExactly(file, 0, mz, sizeof mz) || mz[0] != 'M' || mz[1] != 'Z') return fields;
  const std::uint64_t pe = loadLe32(mz + 0x3C);
  // The signature, the file header (20 bytes) and the optional header's
  // start, as far as the data directories' count.
  std::uint8_t head[24 + 112];
  if (!readExactly(file, pe, head, sizeof head) || std::memcmp(head, "PE\0\0", 4) != 0) return fields;
  const std::uint16_t optionalSize = loadLe16(head + 20);
  const std::uint8_t* optional = head + 24;
  const std::uint16_t magic = loadLe16(optional);
  std::uint32_t directories = 0, countAt = 0;
  if (magic == kPe32Magic) {
    directories = 96;
    countAt = 92;
  } else if (magic == kPe32PlusMagic) {
    directories = 112;
    countAt = 108;
  } else {
    return fields;
  }
  // The directories are 8 bytes each, so the certificate entry starts at 96 + 32 = 128 in PE32 and
  // 112 + 32 = 144 in PE32+.
  const std::uint32_t entry = directories + 8 * kCertificateDirectory;
  // The count must exceed 4 for index 4 to exist, and the optional header must be long enough to
  // hold the whole entry.
  if (loadLe32(optional + countAt) <= kCertificateDirectory || optionalSize < entry + 8) return fields;
  fields.pe = true;
  // 24 bytes of signature and file header come before the optional header, which has its checksum
  // at 64 in both formats.
  fields.checksumOffset = pe + 24 + 64;
  fields.certEntryOffset = pe + 24 + entry;
  std::uint8_t raw[8];
  if (!readExactly(file, fields.certEntryOffset, raw, sizeof raw)) return fields;
  const std::uint32_t offset = loadLe32(raw), size = loadLe32(raw + 4);
  // The sum is taken in 64 bits, as two 32-bit values could wrap and seem to fit. An entry that
  // does not fit leaves the table fields unset.
  if (size != 0 && offset != 0 && std::uint64_t{offset} + size <= file.size()) {
    fields.tableOffset = offset;
    fields.tableSize = size;
  }
  return fields;
}

namespace {

// The signature record whose head is `head` at `at`, if it is one.
std::optional<SignaturePlace> signatureAt(ByteSource& file, std::uint64_t at, const TrailerHead& head) {
  if (head.type != kExtensionRecordType || head.memberIndex != 0) return std::nullopt;
  // The length comes from the file, so the cap bounds the memory a record can claim.
  std::vector<std::uint8_t> data(std::min<std::size_t>(head.length, kMaxExtensionRecordBytes));
  const std::size_t got = file.readAt(at + kTrailerHeadBytes, data.data(), data.size());
  ExtensionRecord record{};
  if (readExtensionRecord(head, data.data(), got, record) != RecordOutcome::Found) return std::nullopt;
  const SignatureFacts facts = signatureFacts(record);
  if (facts.algorithm == nullptr) return std::nullopt;
  SignaturePlace place;
  place.headOffset = at;
  // Uses the full length from the head, not the capped one, so that it agrees with where the walk
  // finds the next record.
  place.end = at + kTrailerHeadBytes + head.length;
  // The values are copied out because data and record end with this function.
  std::copy_n(facts.algorithm, 2, place.fields.algorithm.begin());
  std::copy_n(facts.keyId, 8, place.fields.keyId.begin());
  std::copy_n(facts.signature, kEd25519SignatureBytes, place.fields.signature.begin());
  std::copy_n(facts.globalSignature, kEd25519SignatureBytes, place.fields.globalSignature.begin());
  place.fields.trustedComment = std::string(facts.trustedComment);
  place.fields.untrustedComment = std::string(facts.untrustedComment);
  return place;
}

// The seal record whose head is `head` at `at`, if it is one.
std::optional<SealPlace> sealAt(ByteSource& file, std::uint64_t at, const TrailerHead& head) {
  if (head.type != kExtensionRecordType || head.memberIndex != 0) return std::nullopt;
  std::vector<std::uint8_t> data(std::min<std::size_t>(head.length, kMaxExtensionRecordBytes));
  const std::size_t got = file.readAt(at + kTrailerHeadBytes, data.data(), data.size());
  ExtensionRecord record{};
  if (readExtensionRecord(head, data.data(), got, record) != RecordOutcome::Found) return std::nullopt;
  const std::uint8_t* digest = sealDigest(record);
  // An extension record without a seal digest is some other kind and is passed over.
  if (digest == nullptr) return std::nullopt;
  SealPlace place;
  place.headOffset = at;
  std::copy_n(digest, kDigestBytes, place.digest.begin());
  return place;
}

}  // namespace

SignedLayout readSignedLayout(ByteSource& file, std::uint64_t payloadOffset) {
  SignedLayout layout;
  layout.pe = peSigningFields(file);
  const std::uint64_t size = file.size();
  auto at = [](std::uint64_t offset) { return " at offset " + std::to_string(offset); };

  // The member headers, strictly one behind the other.
  std::uint64_t p = payloadOffset;
  for (;;) {
    std::uint8_t raw[kMemberHeaderBytes];
    const std::size_t got = file.readAt(p, raw, sizeof raw);
    // Only two bytes are required at first, because the end marker is no longer than that and may
    // be the last thing in the file.
    if (got < 2 || raw[0] != kMemberMarker) {
      layout.problem = "no member header or end marker" + at(p);
      return layout;
    }
    if (raw[1] == 0) break;
    if (got < sizeof raw) {
      layout.problem = "a member header cut short" + at(p);
      return layout;
    }
    // Each round moves on by at least a header, so the loop ends. Landing exactly on the file's
    // end passes here, but the next round then finds no marker.
    p += kMemberHeaderBytes + decodeMemberHeader(raw).packedSize;
    if (p > size) {
      layout.problem = "a member's data runs past the end of the file";
      return layout;
    }
  }

  // The trailer records, each passed over by its length.
  std::uint64_t q = p + 2;
  for (;;) {
    std::uint8_t raw[kTrailerHeadBytes];
    const std::size_t got = file.readAt(q, raw, sizeof raw);
    // A trailer may simply stop at the end of the file; closed is then not set, and this is no
    // problem.
    if (got == 0) break;
    if (raw[0] != kTrailerMarker) {
      layout.problem = "a damaged trailer record" + at(q);
      return layout;
    }
    // Tested before the check for a full head, since the closing bytes are shorter than one.
    if (got >= 2 && raw[1] == kRecordEnd) {
      layout.closed = true;
      break;
    }
    if (got < sizeof raw) {
      layout.problem = "a trailer record cut short" + at(q);
      return layout;
    }
    const TrailerHead head = decodeTrailerHead(raw);
    const std::uint64_t next = q + kTrailerHeadBytes + head.length;
    if (next > size) {
      layout.problem = "a trailer record runs past the end of the file" + at(q);
      return layout;
    }
    // A later signature replaces an earlier one, and the same goes for seals.
    if (std::optional<SignaturePlace> found = signatureAt(file, q, head)) layout.signature = std::move(found);
    if (std::optional<SealPlace> found = sealAt(file, q, head)) layout.seal = found;
    q = next;
  }
  // This is the offset of the closing bytes themselves, or of the file's end when there are none.
  layout.trailerEnd = q;
  layout.walked = true;

  // A signature made over the file as it was, closing bytes and all, stands
  // behind them.
  std::uint64_t end = layout.closed ? q + 2 : q;
  if (layout.closed) {
    std::uint8_t raw[kTrailerHeadBytes];
    // Nothing here reports a problem: bytes that do not form a signature record are left to the
    // stray count below.
    if (file.readAt(end, raw, sizeof raw) == sizeof raw && raw[0] == kTrailerMarker) {
      const TrailerHead head = decodeTrailerHead(raw);
      if (end + kTrailerHeadBytes + head.length <= size) {
        if (std::optional<SignaturePlace> found = signatureAt(file, end, head)) {
          found->behindClose = true;
          // Takes the place of a signature found inside the trailer.
          layout.signature = std::move(found);
          end = layout.signature->end;
        }
      }
    }
  }

  // What follows the signature, or the trailer, up to the certificate table.
  // Only the closing bytes may follow a signature in the trailer: records
  // behind it are not covered.
  std::uint64_t expected = end;
  if (layout.signature && !layout.signature->behindClose && layout.signature->end != layout.trailerEnd) {
    // If the signature ends at 1000, the closing bytes stand at 1200 and the file ends at 1202,
    // then 202 bytes count as stray.
    expected = layout.signature->end;
  }
  std::uint64_t contentEnd = size;
  if (layout.pe.hasCertificates() && layout.pe.tableOffset >= end) {
    contentEnd = layout.pe.tableOffset;
    // The table starts on an 8-byte boundary: zero bytes may align it.
    if (contentEnd - end < 8) {
      std::uint8_t pad[8] = {};
      const std::size_t n = file.readAt(end, pad, static_cast<std::size_t>(contentEnd - end));
      // With end at 1003 and the table at 1008, five zero bytes are padding and not stray. Going
      // back to end, not to expected, still leaves records behind a signature counted.
      if (std::all_of(pad, pad + n, [](std::uint8_t b) { return b == 0; })) contentEnd = end;
    }
  }
  if (contentEnd > expected) {
    layout.strayOffset = expected;
    layout.strayBytes = contentEnd - expected;
  }
  return layout;
}

bool sealHolds(ByteSource& file, std::uint64_t payloadOffset, const SealPlace& seal) {
  Sha256 sha{};
  sha256Init(sha);
  std::vector<std::uint8_t> chunk(1u << 20);
  for (std::uint64_t at = payloadOffset; at < seal.headOffset;) {
    // The hash stops right before the seal's own head, since a record cannot contain a digest of
    // itself.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), seal.headOffset - at));
    const std::size_t got = file.readAt(at, chunk.data(), want);
    // The file ended before the seal's offset, so the seal does not hold.
    if (got == 0) return false;
    sha256Update(sha, chunk.data(), got);
    at += got;
  }
  std::array<std::uint8_t, kSha256Bytes> digest{};
  sha256Final(sha, digest.data());
  return std::equal(digest.begin(), digest.end(), seal.digest.begin());
}

std::string keyIdText(const std::uint8_t keyId[8]) {
  char text[17];
  // The last byte comes first: 01 02 to 08 reads 0807060504030201. Each call's terminating zero is
  // overwritten by the next, and the final one needs the 17th place.
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", keyId[7 - i]);
  return text;
}

std::vector<std::uint8_t> signedBytes(const std::vector<std::uint8_t>& file, std::uint64_t signedEnd,
                                      const PeSigningFields& pe) {
  // signedEnd must not exceed the file's size, as the range is copied without a check.
  std::vector<std::uint8_t> bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(signedEnd));
  if (pe.pe) {
    auto zero = [&bytes](std::uint64_t offset, std::size_t count) {
      // Stops at the end of the copy, so a field that lies partly or wholly behind signedEnd is
      // cut off there.
      for (std::size_t i = 0; i < count && offset + i < bytes.size(); ++i) bytes[offset + i] = 0;
    };
    // Adding a certificate to a PE file rewrites its checksum and certificate entry; with both
    // zeroed, the bytes compare the same before and after.
    zero(pe.checksumOffset, kPeChecksumBytes);
    zero(pe.certEntryOffset, kPeCertEntryBytes);
  }
  return bytes;
}

}  // namespace sfx::tool
