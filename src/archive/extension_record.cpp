/*
 * Turns the stored bytes of an extension record into checked fields, and the fields into facts the
 * rest of the program can use. readExtensionRecord is the gate: it unescapes the caller's buffer
 * in place, compares the CRC and walks the fields once against their rules. The later readers
 * repeat no bounds check, so they must be given only records it reported as Found. Views and
 * pointers they hand out lie inside that same buffer and last only as long as its contents.
 * Digests and signatures are located here, not compared or verified. escapeExtensionBytes is the
 * inverse of the unescaping, for the writing side.
 */
#include "archive/extension_record.h"

#include <cstring>

#include "archive/crc32.h"

namespace sfx {

namespace {

constexpr std::size_t kMagicBytes = sizeof kExtensionMagic;
// Offsets into the unescaped record: four check bytes at 5 to 8, then the kind at 9, where the
// bytes covered by the check begin.
constexpr std::size_t kCheckAt = 5;
constexpr std::size_t kKindAt = 9;

// Unescapes `count` stored bytes in place; false for a byte a writer never
// stores (1Ah, FEh) or an escape not followed by one of its three codes.
// The logical count goes to `logical`: never more than the stored one, so
// the bytes move only towards the start.
bool unescapeInPlace(std::uint8_t* data, std::size_t count, std::size_t& logical) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < count; ++in) {
    std::uint8_t byte = data[in];
    if (byte == kMemberMarker || byte == kTrailerMarker) return false;
    if (byte == kEscapeByte) {
      // An escape as the last stored byte has no code behind it, and the test comes before
      // data[in] is read. The step also consumes the code, so one pair yields one byte: five
      // stored bytes with one pair give a logical count of 4.
      if (++in == count) return false;
      switch (data[in]) {
        case kEscapedMemberMarker: byte = kMemberMarker; break;
        case kEscapedTrailerMarker: byte = kTrailerMarker; break;
        case kEscapedEscape: byte = kEscapeByte; break;
        default: return false;
      }
    }
    data[out++] = byte;
  }
  logical = out;
  return true;
}

// The bounds of one known field's value; unknown tags have none.
struct FieldRule {
  // Both bounds are inclusive; equal ones demand an exact length.
  std::uint16_t least, most;
  bool repeats;
};

// A tag without a case falls out of the switch and leaves the rule unset, so the caller must not
// look at it after false.
bool ruleOf(std::uint8_t tag, FieldRule& rule) {
  switch (static_cast<FieldTag>(tag)) {
    case FieldTag::Path:
    case FieldTag::DefaultFolder: rule = {1, kMaxRecordPathBytes, false}; return true;
    case FieldTag::EmptyFolder: rule = {1, kMaxRecordPathBytes, true}; return true;
    case FieldTag::Mode: rule = {2, 2, false}; return true;
    case FieldTag::Modified: rule = {8, 8, false}; return true;
    case FieldTag::Join: rule = {10, 10, false}; return true;
    case FieldTag::Digest:
    case FieldTag::ArchiveDigest: rule = {kDigestBytes, kDigestBytes, false}; return true;
    case FieldTag::KeepFolders: rule = {1, 1, false}; return true;
    case FieldTag::Signature: rule = {kSignatureFieldBytes, kSignatureFieldBytes, false}; return true;
    case FieldTag::TrustedComment: rule = {0, kMaxTrustedCommentBytes, false}; return true;
    case FieldTag::GlobalSignature: rule = {kEd25519SignatureBytes, kEd25519SignatureBytes, false}; return true;
    case FieldTag::UntrustedComment: rule = {0, kMaxUntrustedCommentBytes, false}; return true;
  }
  return false;
}

std::uint64_t loadLe64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(loadLe32(p)) | static_cast<std::uint64_t>(loadLe32(p + 4)) << 32;
}

// The values a known field may hold beyond its length.
bool valueAllowed(const ExtensionField& field, std::uint16_t memberIndex) {
  switch (static_cast<FieldTag>(field.tag)) {
    // Permission bits only: 01FFh passes, 0200h does not.
    case FieldTag::Mode: return loadLe16(field.value) <= 0777;
    case FieldTag::KeepFolders: return field.value[0] <= 1;
    case FieldTag::Join: {
      // The pieces are this member and those behind it, all numbered.
      const std::uint16_t pieces = loadLe16(field.value);
      // The last piece must still have a number below kNoRecord. Member 5 with 3 pieces covers 5,
      // 6 and 7, so 5 + 3 - 1 = 7 is tested. The sum is taken in 32 bits, as 16 could wrap round
      // and pass.
      return pieces >= 2 && memberIndex >= 1 && std::uint32_t{memberIndex} + pieces - 1 < kNoRecord;
    }
    case FieldTag::Path:
    case FieldTag::Modified:
    case FieldTag::Digest:
    case FieldTag::DefaultFolder:
    case FieldTag::EmptyFolder:
    case FieldTag::ArchiveDigest:
    case FieldTag::Signature:
    case FieldTag::TrustedComment:
    case FieldTag::GlobalSignature:
    case FieldTag::UntrustedComment: return true;
  }
  return true;
}

constexpr std::uint64_t bitOf(FieldTag tag) { return std::uint64_t{1} << static_cast<unsigned>(tag); }

// The fields a kind cannot go without.
std::uint64_t requiredFields(std::uint8_t kind) {
  switch (static_cast<ExtensionKind>(kind)) {
    case ExtensionKind::Seal: return bitOf(FieldTag::ArchiveDigest);
    case ExtensionKind::Signature:
      return bitOf(FieldTag::Signature) | bitOf(FieldTag::TrustedComment) | bitOf(FieldTag::GlobalSignature);
    case ExtensionKind::Member:
    case ExtensionKind::Archive: return 0;
  }
  return 0;
}

// The member number a kind belongs to: a member's record to a member, the
// others to the archive. Kinds not known here go with any but FFFFh.
bool indexFitsKind(std::uint8_t kind, std::uint16_t memberIndex) {
  // An unknown kind may still come back as Found; the fact readers each test the kind and give
  // nothing for it.
  if (kind == 0 || memberIndex == kNoRecord) return false;
  switch (static_cast<ExtensionKind>(kind)) {
    case ExtensionKind::Member: return memberIndex >= 1;
    case ExtensionKind::Archive:
    case ExtensionKind::Seal:
    case ExtensionKind::Signature: return memberIndex == 0;
  }
  return true;
}

// Walks the fields once: every one whole inside the record, every known one
// within its rule, and those the kind needs all there.
bool fieldsValid(const ExtensionRecord& record) {
  std::uint64_t seen = 0;
  std::size_t offset = 0;
  while (offset < record.fieldsLength) {
    // Refuses a cut-off field head, and keeps the subtraction in the length test below from
    // wrapping round.
    if (record.fieldsLength - offset < kFieldHeadBytes) return false;
    ExtensionField field;
    field.tag = record.fields[offset];
    field.length = loadLe16(record.fields + offset + 1);
    field.value = record.fields + offset + kFieldHeadBytes;
    // The length is compared with what is left behind the head, not added to the offset first:
    // with 5 bytes left, length 5 passes and 6 fails.
    if (field.tag == 0 || field.length > record.fieldsLength - offset - kFieldHeadBytes) return false;
    offset += kFieldHeadBytes + field.length;
    FieldRule rule;
    if (!ruleOf(field.tag, rule)) continue;  // a later field: passed over
    if (field.length < rule.least || field.length > rule.most) return false;
    // Only tags known to ruleOf get here. An unknown one could be 64 or more, which is no valid
    // shift count for this mask.
    const std::uint64_t bit = std::uint64_t{1} << field.tag;
    if ((seen & bit) != 0 && !rule.repeats) return false;
    seen |= bit;
    if (!valueAllowed(field, record.memberIndex)) return false;
  }
  const std::uint64_t required = requiredFields(record.kind);
  return (seen & required) == required;
}

bool is(const ExtensionField& field, FieldTag tag) { return field.tag == static_cast<std::uint8_t>(tag); }

// The first field with `tag`, or false.
bool findField(const ExtensionRecord& record, FieldTag tag, ExtensionField& found) {
  std::size_t offset = 0;
  while (nextExtensionField(record, offset, found)) {
    if (is(found, tag)) return true;
  }
  return false;
}

std::string_view textOf(const ExtensionField& field) {
  return {reinterpret_cast<const char*>(field.value), field.length};
}

}  // namespace

// The two updates continue one register, as if the index stood directly before the kind. Covering
// the index makes a record fail when it is attached to another member. The bytes are the logical
// ones, so a writer computes this before escaping.
std::uint32_t extensionCheck(std::uint16_t memberIndex, const std::uint8_t* kindAndFields, std::size_t count) {
  std::uint8_t index[2];
  storeLe16(index, memberIndex);
  std::uint32_t crc = crc32Update(kCrc32Start, index, sizeof index);
  return crc32Final(crc32Update(crc, kindAndFields, count));
}

RecordOutcome readExtensionRecord(const TrailerHead& head, std::uint8_t* data, std::size_t count,
                                  ExtensionRecord& record) {
  if (head.type != kExtensionRecordType) return RecordOutcome::Absent;
  // Bytes read beyond the record's own length belong to whatever follows it.
  if (count > head.length) count = head.length;
  // The magic and the version are stored as they are: no byte of them is
  // escaped.
  if (count < kMagicBytes + 1 || std::memcmp(data, kExtensionMagic, kMagicBytes) != 0) {
    return RecordOutcome::Absent;
  }
  // Tested before the length and the check, so a record of another version counts as absent, not
  // damaged, even when cut short or too long.
  if (data[kMagicBytes] != kExtensionVersion) return RecordOutcome::Absent;
  if (count < head.length || head.length > kMaxExtensionRecordBytes) return RecordOutcome::Damaged;

  std::size_t logical = 0;
  // This rewrites the buffer, so the same bytes cannot be passed in a second time. The length test
  // must come before the check is loaded and before the subtractions below.
  if (!unescapeInPlace(data, count, logical) || logical < kExtensionPrologueBytes) return RecordOutcome::Damaged;
  const std::uint32_t check = loadLe32(data + kCheckAt);
  if (check != extensionCheck(head.memberIndex, data + kKindAt, logical - kKindAt)) return RecordOutcome::Damaged;

  // Filled apart from the caller's record, which stays untouched unless the outcome is Found.
  ExtensionRecord found;
  found.kind = data[kKindAt];
  found.memberIndex = head.memberIndex;
  found.fields = data + kExtensionPrologueBytes;
  found.fieldsLength = static_cast<std::uint16_t>(logical - kExtensionPrologueBytes);
  if (!indexFitsKind(found.kind, found.memberIndex) || !fieldsValid(found)) return RecordOutcome::Damaged;
  record = found;
  return RecordOutcome::Found;
}

// Start with offset 0; each call moves it to the next field head. A field of length 0 is valid,
// and its value pointer must then not be read.
bool nextExtensionField(const ExtensionRecord& record, std::size_t& offset, ExtensionField& field) {
  // The record was checked whole when it was read: every field fits.
  if (offset + kFieldHeadBytes > record.fieldsLength) return false;
  field.tag = record.fields[offset];
  field.length = loadLe16(record.fields + offset + 1);
  field.value = record.fields + offset + kFieldHeadBytes;
  offset += kFieldHeadBytes + field.length;
  return true;
}

MemberFacts memberFacts(const ExtensionRecord& record) {
  MemberFacts facts{};
  if (record.kind != static_cast<std::uint8_t>(ExtensionKind::Member)) return facts;
  std::size_t offset = 0;
  ExtensionField field;
  while (nextExtensionField(record, offset, field)) {
    // Fields of other kinds and later ones are passed over.
    if (is(field, FieldTag::Path)) {
      facts.path = textOf(field);
    } else if (is(field, FieldTag::Mode)) {
      facts.hasMode = true;
      facts.mode = loadLe16(field.value);
    } else if (is(field, FieldTag::Modified)) {
      facts.hasModified = true;
      // Stored as two's complement: eight FFh bytes give -1.
      facts.modified = static_cast<std::int64_t>(loadLe64(field.value));
    } else if (is(field, FieldTag::Join)) {
      // The ten bytes of this field are a 16-bit piece count followed by a 64-bit total size.
      facts.pieces = loadLe16(field.value);
      facts.joinedSize = loadLe64(field.value + 2);
    } else if (is(field, FieldTag::Digest)) {
      facts.digest = field.value;
    }
  }
  return facts;
}

ArchiveFacts archiveFacts(const ExtensionRecord& record) {
  ArchiveFacts facts{};
  if (record.kind != static_cast<std::uint8_t>(ExtensionKind::Archive)) return facts;
  ExtensionField field;
  if (findField(record, FieldTag::KeepFolders, field)) {
    facts.hasKeepFolders = true;
    facts.keepFolders = field.value[0] == 1;
  }
  if (findField(record, FieldTag::DefaultFolder, field)) facts.defaultFolder = textOf(field);
  return facts;
}

// The caller keeps the offset, from 0, between calls. This tag may repeat, so each call resumes
// behind the folder last returned.
bool nextEmptyFolder(const ExtensionRecord& record, std::size_t& offset, std::string_view& folder) {
  if (record.kind != static_cast<std::uint8_t>(ExtensionKind::Archive)) return false;
  ExtensionField field;
  while (nextExtensionField(record, offset, field)) {
    if (is(field, FieldTag::EmptyFolder)) {
      folder = textOf(field);
      return true;
    }
  }
  return false;
}

// A checked seal must carry its digest, so null here means the record is of another kind.
const std::uint8_t* sealDigest(const ExtensionRecord& record) {
  if (record.kind != static_cast<std::uint8_t>(ExtensionKind::Seal)) return nullptr;
  ExtensionField field;
  return findField(record, FieldTag::ArchiveDigest, field) ? field.value : nullptr;
}

SignatureFacts signatureFacts(const ExtensionRecord& record) {
  SignatureFacts facts{};
  if (record.kind != static_cast<std::uint8_t>(ExtensionKind::Signature)) return facts;
  ExtensionField field;
  if (findField(record, FieldTag::Signature, field)) {
    // Fixed layout: two bytes of algorithm, eight of key id, the signature from offset 10. The
    // exact length rule for this tag keeps these offsets inside the value.
    facts.algorithm = field.value;
    facts.keyId = field.value + 2;
    facts.signature = field.value + 10;
  }
  if (findField(record, FieldTag::TrustedComment, field)) facts.trustedComment = textOf(field);
  if (findField(record, FieldTag::GlobalSignature, field)) facts.globalSignature = field.value;
  if (findField(record, FieldTag::UntrustedComment, field)) facts.untrustedComment = textOf(field);
  return facts;
}

// The output needs room for twice the count in the worst case and a buffer of its own, since it
// runs ahead of the input: ten bytes with three to escape become 13.
std::size_t escapeExtensionBytes(const std::uint8_t* logical, std::size_t count, std::uint8_t* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = logical[i];
    switch (byte) {
      case kMemberMarker: out[n++] = kEscapeByte; out[n++] = kEscapedMemberMarker; break;
      case kTrailerMarker: out[n++] = kEscapeByte; out[n++] = kEscapedTrailerMarker; break;
      case kEscapeByte: out[n++] = kEscapeByte; out[n++] = kEscapedEscape; break;
      default: out[n++] = byte; break;
    }
  }
  return n;
}

}  // namespace sfx
