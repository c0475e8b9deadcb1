// Builds the bytes of extension records (archive/extension_record.h and
// docs/records.md): the data of trailer records of type
// kExtensionRecordType, for the archive writer to put behind the members.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/extension_record.h"

namespace sfx::tool {

using Digest = std::array<std::uint8_t, kDigestBytes>;

// One record: its member number and its data as stored, escaped. The head
// in the file is FEh, kExtensionRecordType, memberIndex, data.size().
struct ExtensionRecordBytes {
  std::uint16_t memberIndex;
  std::vector<std::uint8_t> data;
};

// Gathers the fields of one record and makes its stored data. Fields are
// written in the order added. Throws std::invalid_argument for a field or a
// record that the layout cannot hold; the reader checks the same bounds.
class ExtensionRecordBuilder {
 public:
  ExtensionRecordBuilder(ExtensionKind kind, std::uint16_t memberIndex);

  void add(FieldTag tag, const std::uint8_t* value, std::size_t length);
  void addText(FieldTag tag, std::string_view text);
  void addU8(FieldTag tag, std::uint8_t value);
  void addU16(FieldTag tag, std::uint16_t value);
  void addU64(FieldTag tag, std::uint64_t value);
  // A field of a tag this writer does not know, as a later writer might
  // add: readers pass it over.
  void addRaw(std::uint8_t tag, const std::vector<std::uint8_t>& value);

  // The stored data a record of the fields so far would take.
  std::size_t storedSize() const;
  ExtensionRecordBytes finish() const;

 private:
  // Magic, version, check, kind and fields, before escaping.
  std::vector<std::uint8_t> logical() const;

  std::uint8_t kind_;
  std::uint16_t memberIndex_;
  std::vector<std::uint8_t> fields_;  // logical, not escaped
};

// A member's record (memberIndex 1 and up). Fields left empty or unset are
// not written.
struct MemberFields {
  std::string path;                     // on the sender's disk, UTF-8, '/' between folders
  std::optional<std::uint16_t> mode;    // POSIX permission bits, at most 0777
  std::optional<std::int64_t> modified; // seconds since 1970-01-01 UTC
  std::uint16_t pieces = 0;             // 2 and up on the first piece of a joined file
  std::uint64_t joinedSize = 0;
  std::optional<Digest> digest;         // SHA-256 of the expanded bytes
};
ExtensionRecordBytes memberRecord(std::uint16_t memberIndex, const MemberFields& fields);
// The size of memberRecord(memberIndex, fields).data, found without
// making the record (and so without reading it back).
std::size_t memberRecordBytes(std::uint16_t memberIndex, const MemberFields& fields);

// The archive's records (memberIndex 0): the defaults in the first, the
// empty folders in as many as they need. None when there is nothing to say.
struct ArchiveFields {
  std::optional<bool> keepFolders;
  std::string defaultFolder;            // relative, '/' between folders; empty: none
  std::vector<std::string> emptyFolders;
};
std::vector<ExtensionRecordBytes> archiveRecords(const ArchiveFields& fields);

// The seal: the digest of the archive's bytes from the first member header
// up to this record's head.
ExtensionRecordBytes sealRecord(const Digest& archiveDigest);

// A signature over the file's bytes up to this record's head, in the parts
// of a minisign signature.
struct SignatureFields {
  std::array<std::uint8_t, 2> algorithm{'E', 'D'};
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, kEd25519SignatureBytes> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, kEd25519SignatureBytes> globalSignature{};
  std::string untrustedComment;         // empty: not written
};
ExtensionRecordBytes signatureRecord(const SignatureFields& fields);

// The record as it lies in the file: its 8-byte head, then its data.
std::vector<std::uint8_t> recordFileBytes(const ExtensionRecordBytes& record);

}  // namespace sfx::tool
