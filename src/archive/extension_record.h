// Extension records: what this system adds to an archive (long paths, times,
// modes, the sender's defaults, joined pieces, digests, a signature) in
// trailer records of a type that readers of the plain format pass over by
// their length. docs/records.md gives the layout byte for byte.
//
// A record of ours is a TrailerHead of type kExtensionRecordType and its
// data. The data as stored never holds the bytes 1Ah or FEh, so that no scan
// for a member header or a trailer head, by any reader, can stop inside it:
// those two and the escape byte FFh are stored as FFh 01h, FFh 02h, FFh 03h.
// Unescaped, the data reads
//
//   0  magic      4  "SFXE"
//   4  version    1  1
//   5  check      4  CRC-32 of memberIndex (2 bytes, little-endian), then of
//                    the bytes from offset 9 to the end
//   9  kind       1  ExtensionKind
//   10 fields        tag (1), length (2, little-endian), value (length bytes),
//                    up to the end; a tag this reader does not know is
//                    passed over by its length
//
// A record of our type whose magic or version is not this one is of another
// origin or a later format: absent. One whose check, escapes or fields are
// wrong is damaged, and is to be taken as if it were not there either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/layout.h"

namespace sfx {

inline constexpr std::uint8_t kExtensionRecordType = 0xB5;
inline constexpr std::uint8_t kExtensionMagic[4] = {'S', 'F', 'X', 'E'};
inline constexpr std::uint8_t kExtensionVersion = 1;
// Magic, version, check and kind in front of the fields.
inline constexpr std::size_t kExtensionPrologueBytes = 10;
inline constexpr std::size_t kFieldHeadBytes = 3;

// The escape byte and the codes behind it for the three bytes it stands for.
inline constexpr std::uint8_t kEscapeByte = 0xFF;
inline constexpr std::uint8_t kEscapedMemberMarker = 0x01;   // 1Ah
inline constexpr std::uint8_t kEscapedTrailerMarker = 0x02;  // FEh
inline constexpr std::uint8_t kEscapedEscape = 0x03;         // FFh

// Bounds that hold whatever a file says. A record's stored data (the head's
// length) is at most kMaxExtensionRecordBytes; a reader needs no more room.
inline constexpr std::size_t kMaxExtensionRecordBytes = 4096;
inline constexpr std::size_t kMaxRecordPathBytes = 1024;
inline constexpr std::size_t kMaxTrustedCommentBytes = 1024;
inline constexpr std::size_t kMaxUntrustedCommentBytes = 256;
inline constexpr std::size_t kSignatureFieldBytes = 74;  // algorithm 2, key ID 8, signature 64
inline constexpr std::size_t kEd25519SignatureBytes = 64;
inline constexpr std::size_t kDigestBytes = 32;          // SHA-256

// What a record is about. The member kind belongs to member memberIndex (1
// and up); the others to the archive (memberIndex 0).
enum class ExtensionKind : std::uint8_t {
  Member = 1,     // the member's path, mode, time, joined pieces, digest
  Archive = 2,    // the sender's defaults and the empty folders to make
  Seal = 3,       // the digest of the archive's bytes in front of this record
  Signature = 4,  // a signature over the file's bytes in front of this record
};

// Field tags. Each is given with the length of its value.
enum class FieldTag : std::uint8_t {
  // Member records.
  Path = 1,          // 1..kMaxRecordPathBytes: the path on the sender's disk, UTF-8, '/' between folders
  Mode = 2,          // 2: POSIX permission bits, at most 0777 octal
  Modified = 3,      // 8: signed seconds since 1970-01-01 00:00:00 UTC
  Join = 4,          // 10: piece count (2, at least 2) and the joined file's size (8)
  Digest = 5,        // 32: SHA-256 of the member's expanded bytes
  // Archive records.
  KeepFolders = 16,    // 1: 1 expand into the stored folders unless told otherwise, 0 not
  DefaultFolder = 17,  // 1..kMaxRecordPathBytes: folder to expand into when none is named
  EmptyFolder = 18,    // 1..kMaxRecordPathBytes: a folder to make; may repeat
  // Seal records.
  ArchiveDigest = 32,  // 32: SHA-256 from the first member header to this record's head
  // Signature records.
  Signature = 48,         // 74: algorithm ("Ed" or "ED"), key ID, Ed25519 signature
  TrustedComment = 49,    // 0..kMaxTrustedCommentBytes: the signed comment's text
  GlobalSignature = 50,   // 64: Ed25519 signature of the signature and the trusted comment
  UntrustedComment = 51,  // 0..kMaxUntrustedCommentBytes: the unsigned comment's text
};

enum class RecordOutcome : std::uint8_t {
  Found,    // a record of ours, checked; its fields are valid
  Absent,   // not ours: another type, another magic, or a version not this one
  Damaged,  // ours by its magic and version, but it fails a check: treat as absent
};

// A record found, read in place: `fields` points into the caller's buffer.
struct ExtensionRecord {
  std::uint8_t kind;             // an ExtensionKind, or a later one to pass over
  std::uint16_t memberIndex;
  const std::uint8_t* fields;    // fieldsLength bytes of fields
  std::uint16_t fieldsLength;
};

struct ExtensionField {
  std::uint8_t tag;              // a FieldTag, or one to pass over
  std::uint16_t length;
  const std::uint8_t* value;
};

// Reads one record from `count` bytes of its data in `data`, as stored,
// behind `head` (already read). A caller reads
// min(head.length, kMaxExtensionRecordBytes) bytes and hands over what it
// got; fewer than head.length means the record is cut short or too long.
//
// The data are unescaped in place, so the buffer's bytes change (only for a
// record of our type with our magic and version). On Found, `record` points
// into `data`, and every field of a known tag has been checked: its length,
// its value's bounds, no repeat (but EmptyFolder), what its kind needs. A
// path's bytes are not judged here: whoever makes a file or folder of one
// applies the rules for stored folders. On Absent or Damaged, `record` is
// left as it was. Nothing is allocated; nothing outside the buffer is read.
RecordOutcome readExtensionRecord(const TrailerHead& head, std::uint8_t* data, std::size_t count,
                                  ExtensionRecord& record);

// The fields of a record found, in their order: start with offset 0; each
// call that returns true fills `field` and moves `offset` on. False at the
// end.
bool nextExtensionField(const ExtensionRecord& record, std::size_t& offset, ExtensionField& field);

// What a member record says. Empty views and null pointers for fields not
// there.
struct MemberFacts {
  std::string_view path;
  bool hasMode;
  std::uint16_t mode;
  bool hasModified;
  std::int64_t modified;
  std::uint16_t pieces;        // 0, or 2 and more: this member and those behind it form one file
  std::uint64_t joinedSize;    // that file's size
  const std::uint8_t* digest;  // kDigestBytes
};
MemberFacts memberFacts(const ExtensionRecord& record);

// What an archive record says. Its empty folders come one by one from
// nextEmptyFolder (offset from 0, as for nextExtensionField).
struct ArchiveFacts {
  bool hasKeepFolders;
  bool keepFolders;
  std::string_view defaultFolder;
};
ArchiveFacts archiveFacts(const ExtensionRecord& record);
bool nextEmptyFolder(const ExtensionRecord& record, std::size_t& offset, std::string_view& folder);

// The digest of a seal record (kDigestBytes), or null for another kind.
const std::uint8_t* sealDigest(const ExtensionRecord& record);

// What a signature record says, in the parts of a minisign signature.
struct SignatureFacts {
  const std::uint8_t* algorithm;        // 2 bytes: "Ed" the file's bytes signed, "ED" their BLAKE2b-512
  const std::uint8_t* keyId;            // 8 bytes
  const std::uint8_t* signature;        // kEd25519SignatureBytes
  std::string_view trustedComment;
  const std::uint8_t* globalSignature;  // kEd25519SignatureBytes
  std::string_view untrustedComment;
};
// All pointers null for another kind.
SignatureFacts signatureFacts(const ExtensionRecord& record);

// Stores `logical` bytes escaped into `out`, which has room for twice as
// many; returns the count stored. The writer's half of the escape, here so
// that both halves sit side by side.
std::size_t escapeExtensionBytes(const std::uint8_t* logical, std::size_t count, std::uint8_t* out);

// The check of a record: CRC-32 of memberIndex and of the logical bytes
// behind the check field (kind and fields).
std::uint32_t extensionCheck(std::uint16_t memberIndex, const std::uint8_t* kindAndFields, std::size_t count);

}  // namespace sfx
