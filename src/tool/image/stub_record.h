// The stub record in a self-extractor's program image, which holds
// `payloadOffset` and `selfName`: found, read and stamped. Both the builder
// (which stamps it) and the inspector (which reads it to find the archive)
// use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/stub_fields.h"

namespace sfx::tool {

// The offset in `image` of the 16-byte kStubSignature that starts the stub
// record. Throws UsageError unless the signature appears exactly once and the
// whole record lies inside the image.
std::size_t findStubRecord(const std::vector<std::uint8_t>& image);

// Sets in `image` `payloadOffset` to the image's length and `selfName` to
// `selfName` (NUL-padded to 13 bytes): the image as it heads a
// self-extracting file. Throws as joinStub does.
void stampStub(std::vector<std::uint8_t>& image, const std::string& selfName);

// `image` stamped as stampStub does, followed by `archive`.
// Throws UsageError when the record is not found once, when `selfName` is
// empty, longer than 12 bytes or holds a NUL, or when the image is 4 GiB or more.
std::vector<std::uint8_t> joinStub(std::vector<std::uint8_t> image, const std::vector<std::uint8_t>& archive,
                                   const std::string& selfName);

// The two fields of a self-extracting file (or of a bare image), read from the
// stub record in `bytes`. The name is always NUL-terminated. Throws as
// findStubRecord does.
StubFields readStubFields(const std::vector<std::uint8_t>& bytes);

}  // namespace sfx::tool
