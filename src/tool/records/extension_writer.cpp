/*
 * Turns typed fields into the stored bytes of extension records. A builder appends each field to
 * one flat buffer. When finishing, it puts magic, version, check and kind in front, escapes the
 * whole and has the reader parse the result before handing it out. The free functions below choose
 * the fields for member, archive, seal and signature records, and recordFileBytes puts the trailer
 * head in front of the finished data. Bad input surfaces as std::invalid_argument, thrown either
 * when a builder is made, when a field is added or when the record is finished.
 */
#include "tool/records/extension_writer.h"

#include <stdexcept>

namespace sfx::tool {

namespace {

void fail(const std::string& what) { throw std::invalid_argument("extension record: " + what); }

}  // namespace

// Number and kind are checked before any field is taken: a Member record needs 1 to FFFEh, while
// Archive, Seal and Signature records need 0. The number is not part of the record's data, but it
// goes into the check, so data moved under another member's head should no longer match.
ExtensionRecordBuilder::ExtensionRecordBuilder(ExtensionKind kind, std::uint16_t memberIndex)
    : kind_(static_cast<std::uint8_t>(kind)), memberIndex_(memberIndex) {
  if (memberIndex == kNoRecord) fail("member number FFFFh");
  if (kind == ExtensionKind::Member && memberIndex == 0) fail("a member's record needs a member's number");
  const bool archiveKind = kind == ExtensionKind::Archive || kind == ExtensionKind::Seal ||
                           kind == ExtensionKind::Signature;
  if (archiveKind && memberIndex != 0) fail("the archive's records have member number 0");
}

void ExtensionRecordBuilder::add(FieldTag tag, const std::uint8_t* value, std::size_t length) {
  // The builder writes what the reader takes: the same rules, checked by
  // reading the record back in finish().
  addRaw(static_cast<std::uint8_t>(tag), std::vector<std::uint8_t>(value, value + length));
}

void ExtensionRecordBuilder::addText(FieldTag tag, std::string_view text) {
  add(tag, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void ExtensionRecordBuilder::addU8(FieldTag tag, std::uint8_t value) { add(tag, &value, 1); }

void ExtensionRecordBuilder::addU16(FieldTag tag, std::uint16_t value) {
  std::uint8_t raw[2];
  storeLe16(raw, value);
  add(tag, raw, sizeof raw);
}

void ExtensionRecordBuilder::addU64(FieldTag tag, std::uint64_t value) {
  // Low half first, then high half, which gives eight little-endian bytes: 0x0102030405060708 is
  // stored as 08 07 06 05 04 03 02 01.
  std::uint8_t raw[8];
  storeLe32(raw, static_cast<std::uint32_t>(value));
  storeLe32(raw + 4, static_cast<std::uint32_t>(value >> 32));
  add(tag, raw, sizeof raw);
}

void ExtensionRecordBuilder::addRaw(std::uint8_t tag, const std::vector<std::uint8_t>& value) {
  // The length has two bytes, so a longer value would be cut short silently and the reader would
  // lose its place among the fields. A value of 300 bytes (012Ch) gets the length bytes 2C 01, and
  // each field costs three bytes on top of its value.
  if (value.size() > 0xFFFF) fail("a field of more than 65535 bytes");
  fields_.push_back(tag);
  fields_.push_back(static_cast<std::uint8_t>(value.size()));
  fields_.push_back(static_cast<std::uint8_t>(value.size() >> 8));
  fields_.insert(fields_.end(), value.begin(), value.end());
}

std::vector<std::uint8_t> ExtensionRecordBuilder::logical() const {
  std::vector<std::uint8_t> bytes(kExtensionMagic, kExtensionMagic + sizeof kExtensionMagic);
  bytes.push_back(kExtensionVersion);
  bytes.resize(bytes.size() + 4);  // the check, filled in below
  bytes.push_back(kind_);
  bytes.insert(bytes.end(), fields_.begin(), fields_.end());
  // The check sits at offset 5, after four bytes of magic and one of version, and covers
  // everything from the kind at offset 9 onwards. It has to be computed last, once all fields are
  // in place.
  storeLe32(bytes.data() + 5, extensionCheck(memberIndex_, bytes.data() + 9, bytes.size() - 9));
  return bytes;
}

std::size_t ExtensionRecordBuilder::storedSize() const {
  std::size_t size = 0;
  // Counts two bytes for each value that escaping must replace, so that no marker byte appears
  // inside stored data. This list must agree with escapeExtensionBytes, or archiveRecords would
  // split at the wrong size.
  for (std::uint8_t b : logical()) size += b == kMemberMarker || b == kTrailerMarker || b == kEscapeByte ? 2 : 1;
  return size;
}

ExtensionRecordBytes ExtensionRecordBuilder::finish() const {
  const std::vector<std::uint8_t> logical = this->logical();
  // Twice the logical size is the worst case, with every byte escaped; the next step trims the
  // buffer to what was used.
  ExtensionRecordBytes record{memberIndex_, std::vector<std::uint8_t>(2 * logical.size())};
  record.data.resize(escapeExtensionBytes(logical.data(), logical.size(), record.data.data()));
  // The limit holds for the escaped size, so a record of 2100 logical bytes can fail if nearly all
  // of them need escaping.
  if (record.data.size() > kMaxExtensionRecordBytes) fail("more than 4096 bytes");

  // Read back: a record the reader would refuse is never written.
  std::vector<std::uint8_t> copy = record.data;
  // The reader works on a copy, so the record returned keeps its escaped bytes whatever happens to
  // that buffer.
  const TrailerHead head{kTrailerMarker, kExtensionRecordType, memberIndex_, static_cast<std::uint32_t>(copy.size())};
  ExtensionRecord read;
  if (readExtensionRecord(head, copy.data(), copy.size(), read) != RecordOutcome::Found) {
    fail("a field out of its bounds or missing");
  }
  return record;
}

namespace {

ExtensionRecordBuilder memberBuilder(std::uint16_t memberIndex, const MemberFields& fields) {
  ExtensionRecordBuilder b(ExtensionKind::Member, memberIndex);
  if (!fields.path.empty()) b.addText(FieldTag::Path, fields.path);
  if (fields.mode) b.addU16(FieldTag::Mode, *fields.mode);
  // The cast keeps the bit pattern, so a time before 1970 survives: -1 is stored as eight FFh
  // bytes.
  if (fields.modified) b.addU64(FieldTag::Modified, static_cast<std::uint64_t>(*fields.modified));
  // The join field is ten bytes, the piece count and then the 64-bit size, both little-endian.
  // With pieces at 0, joinedSize is ignored.
  if (fields.pieces != 0) {
    std::uint8_t join[10];
    storeLe16(join, fields.pieces);
    storeLe32(join + 2, static_cast<std::uint32_t>(fields.joinedSize));
    storeLe32(join + 6, static_cast<std::uint32_t>(fields.joinedSize >> 32));
    b.add(FieldTag::Join, join, sizeof join);
  }
  if (fields.digest) b.add(FieldTag::Digest, fields.digest->data(), fields.digest->size());
  return b;
}

}  // namespace

ExtensionRecordBytes memberRecord(std::uint16_t memberIndex, const MemberFields& fields) {
  return memberBuilder(memberIndex, fields).finish();
}

// Does not apply the 4096-byte limit, so a caller can measure fields that memberRecord would
// refuse. A bad member number or a field over 65535 bytes still throws.
std::size_t memberRecordBytes(std::uint16_t memberIndex, const MemberFields& fields) {
  return memberBuilder(memberIndex, fields).storedSize();
}

std::vector<ExtensionRecordBytes> archiveRecords(const ArchiveFields& fields) {
  std::vector<ExtensionRecordBytes> records;
  ExtensionRecordBuilder b(ExtensionKind::Archive, 0);
  bool any = false;
  if (fields.keepFolders) {
    b.addU8(FieldTag::KeepFolders, *fields.keepFolders ? 1 : 0);
    any = true;
  }
  if (!fields.defaultFolder.empty()) {
    b.addText(FieldTag::DefaultFolder, fields.defaultFolder);
    any = true;
  }
  for (const std::string& folder : fields.emptyFolders) {
    // Each folder is tried on a copy because a builder cannot take a field back. The size is
    // measured afresh, not added up, since every new field changes the check, whose own bytes may
    // need escaping.
    ExtensionRecordBuilder grown = b;
    grown.addText(FieldTag::EmptyFolder, folder);
    // Without `any`, a first folder too long for a record would cause an empty record to be
    // written ahead of it. Such a folder stays in the builder instead, and finish() throws for it.
    if (any && grown.storedSize() > kMaxExtensionRecordBytes) {
      // This folder begins the next record.
      records.push_back(b.finish());
      grown = ExtensionRecordBuilder(ExtensionKind::Archive, 0);
      grown.addText(FieldTag::EmptyFolder, folder);
    }
    b = grown;
    any = true;
  }
  if (any) records.push_back(b.finish());
  return records;
}

ExtensionRecordBytes sealRecord(const Digest& archiveDigest) {
  ExtensionRecordBuilder b(ExtensionKind::Seal, 0);
  b.add(FieldTag::ArchiveDigest, archiveDigest.data(), archiveDigest.size());
  return b.finish();
}

ExtensionRecordBytes signatureRecord(const SignatureFields& fields) {
  ExtensionRecordBuilder b(ExtensionKind::Signature, 0);
  // Algorithm, key id and signature share one field in this order, with no separators: 2 + 8 + 64
  // = 74 bytes.
  std::vector<std::uint8_t> signature(fields.algorithm.begin(), fields.algorithm.end());
  signature.insert(signature.end(), fields.keyId.begin(), fields.keyId.end());
  signature.insert(signature.end(), fields.signature.begin(), fields.signature.end());
  b.add(FieldTag::Signature, signature.data(), signature.size());
  // Written even when empty, unlike the untrusted comment below.
  b.addText(FieldTag::TrustedComment, fields.trustedComment);
  b.add(FieldTag::GlobalSignature, fields.globalSignature.data(), fields.globalSignature.size());
  if (!fields.untrustedComment.empty()) b.addText(FieldTag::UntrustedComment, fields.untrustedComment);
  return b.finish();
}

// The size in the head counts the escaped data alone, without the head's own bytes.
std::vector<std::uint8_t> recordFileBytes(const ExtensionRecordBytes& record) {
  std::uint8_t head[kTrailerHeadBytes];
  encodeTrailerHead({kTrailerMarker, kExtensionRecordType, record.memberIndex,
                     static_cast<std::uint32_t>(record.data.size())},
                    head);
  std::vector<std::uint8_t> bytes(head, head + sizeof head);
  bytes.insert(bytes.end(), record.data.begin(), record.data.end());
  return bytes;
}

}  // namespace sfx::tool
