/*
 * Finds the stub record by searching the image for its signature, then reads or writes its fields
 * at fixed offsets from there. Stamping and reading both go through findStubRecord, so neither
 * touches a field before the record is known to be unique and whole. Joining stamps first and
 * appends the archive afterwards, as the stamped offset is the image's length at that moment.
 */
#include "tool/image/stub_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tool/errors.h"

namespace sfx::tool {

std::size_t findStubRecord(const std::vector<std::uint8_t>& image) {
  const auto sigBegin = std::begin(kStubSignature);
  const auto sigEnd = std::end(kStubSignature);
  auto first = std::search(image.begin(), image.end(), sigBegin, sigEnd);
  if (first == image.end()) {
    throw UsageError("the self-extractor image holds no stub record (is it the sfx program?)");
  }
  // Starting one byte on, not one signature on, also catches a second match that overlaps the
  // first.
  if (std::search(first + 1, image.end(), sigBegin, sigEnd) != image.end()) {
    throw UsageError("the self-extractor image holds the stub signature more than once");
  }
  std::size_t at = static_cast<std::size_t>(first - image.begin());
  if (image.size() - at < sizeof(StubRecord)) {
    throw UsageError("the stub record is cut off by the end of the self-extractor image");
  }
  return at;
}

void stampStub(std::vector<std::uint8_t>& image, const std::string& selfName) {
  // One of the kNameBytes is kept for the terminating NUL.
  if (selfName.empty() || selfName.size() > kNameBytes - 1 || selfName.find('\0') != std::string::npos) {
    throw UsageError("self name \"" + selfName + "\" must be 1 to 12 characters; give one with --name NAME.EXE");
  }
  if (image.size() > 0xFFFFFFFFu) throw UsageError("the self-extractor image is 4 GiB or larger");
  std::size_t at = findStubRecord(image);
  // The archive will begin where the image ends: an image of 40000 bytes gets the offset 40000.
  storeLe32(image.data() + at + kStubPayloadOffsetAt, static_cast<std::uint32_t>(image.size()));
  std::uint8_t* name = image.data() + at + kStubSelfNameAt;
  // Clearing the whole field first leaves no tail of a longer earlier name and supplies the NUL.
  std::memset(name, 0, kNameBytes);
  std::memcpy(name, selfName.data(), selfName.size());
}

// The image is taken by value, so the caller's copy stays unstamped.
std::vector<std::uint8_t> joinStub(std::vector<std::uint8_t> image, const std::vector<std::uint8_t>& archive,
                                   const std::string& selfName) {
  stampStub(image, selfName);
  image.insert(image.end(), archive.begin(), archive.end());
  return image;
}

StubFields readStubFields(const std::vector<std::uint8_t>& bytes) {
  std::size_t at = findStubRecord(bytes);
  StubFields fields{};
  fields.payloadOffset = loadLe32(bytes.data() + at + kStubPayloadOffsetAt);
  std::memcpy(fields.selfName, bytes.data() + at + kStubSelfNameAt, kNameBytes);
  // Ends the name even where the record's own bytes hold no NUL.
  fields.selfName[kNameBytes - 1] = '\0';
  return fields;
}

}  // namespace sfx::tool
