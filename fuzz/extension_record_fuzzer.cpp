// The extension record reader over any bytes. Input: the head's member
// number (2 bytes, little-endian), a flag byte (bit 0: the head claims one
// byte more than there is, as for a record cut short by the end of the
// file; bit 1: what follows is the record unescaped, and the harness puts
// in its check and escapes it, so that mutations of the fields get past the
// check), then the record's stored data, held in a buffer of exactly its
// size so that a read past it is caught.
//
// Checks: every field of a record found lies inside the buffer; the facts of
// every kind can be read from it; and a record found is exactly the bytes
// the writer makes of its kind and fields, because the layout has one
// encoding for each record: whatever passes the reader is canonical.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/extension_record.h"
#include "tool/records/extension_writer.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Touches every byte a view points at, for the sanitizer to check.
unsigned touch(const std::uint8_t* p, std::size_t n) {
  unsigned sum = 0;
  for (std::size_t i = 0; p != nullptr && i < n; ++i) sum += p[i];
  return sum;
}
volatile unsigned sink;

unsigned touch(std::string_view s) { return touch(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sfx;
  if (size < 3) return 0;
  const std::uint16_t memberIndex = loadLe16(data);
  const bool cutShort = (data[2] & 1) != 0;
  std::vector<std::uint8_t> original(data + 3, data + size);
  if ((data[2] & 2) != 0 && original.size() >= kExtensionPrologueBytes) {
    storeLe32(original.data() + 5, extensionCheck(memberIndex, original.data() + 9, original.size() - 9));
    std::vector<std::uint8_t> stored(2 * original.size());
    stored.resize(escapeExtensionBytes(original.data(), original.size(), stored.data()));
    original = stored;
  }
  std::vector<std::uint8_t> buffer = original;
  const TrailerHead head{kTrailerMarker, kExtensionRecordType, memberIndex,
                         static_cast<std::uint32_t>(buffer.size() + (cutShort ? 1 : 0))};
  ExtensionRecord record{};
  const RecordOutcome outcome = readExtensionRecord(head, buffer.data(), buffer.size(), record);
  if (outcome != RecordOutcome::Found) return 0;

  const std::uint8_t* begin = buffer.data();
  const std::uint8_t* end = begin + buffer.size();
  require(record.fields >= begin && record.fields + record.fieldsLength <= end);
  require(record.memberIndex == memberIndex && !cutShort);

  tool::ExtensionRecordBuilder rebuilt(static_cast<ExtensionKind>(record.kind), memberIndex);
  std::size_t offset = 0;
  ExtensionField field;
  unsigned sum = 0;
  while (nextExtensionField(record, offset, field)) {
    require(field.value >= begin && field.value + field.length <= end);
    sum += touch(field.value, field.length);
    rebuilt.addRaw(field.tag, std::vector<std::uint8_t>(field.value, field.value + field.length));
  }
  require(offset == record.fieldsLength);
  require(rebuilt.finish().data == original);

  const MemberFacts member = memberFacts(record);
  sum += touch(member.path) + touch(member.digest, kDigestBytes);
  const ArchiveFacts archive = archiveFacts(record);
  sum += touch(archive.defaultFolder);
  std::string_view folder;
  for (std::size_t at = 0; nextEmptyFolder(record, at, folder);) sum += touch(folder);
  sum += touch(sealDigest(record), kDigestBytes);
  const SignatureFacts signature = signatureFacts(record);
  sum += touch(signature.algorithm, 2) + touch(signature.keyId, 8) + touch(signature.signature, 64) +
         touch(signature.globalSignature, 64) + touch(signature.trustedComment) + touch(signature.untrustedComment);
  sink = sum;
  return 0;
}
