// Trailer records for the archives the tests build, named by what they hold.
#pragma once

#include <cstdint>
#include <string>

#include "archive/layout.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/records/extension_writer.h"

namespace sfx::test {

// A note about member `member` (0: about the archive as a whole).
inline tool::TrailerSpec note(std::uint16_t member, const std::string& text) {
  return {kRecordNote, member, bytesOf(text)};
}

// The folder stored for member `member`, as written ("SUB\\", "\\TOP\\LOW\\").
inline tool::TrailerSpec folder(std::uint16_t member, const std::string& path) {
  return {kRecordPath, member, bytesOf(path)};
}

// A record of ours, as the writer makes it.
inline tool::TrailerSpec ours(const tool::ExtensionRecordBytes& record) {
  return {kExtensionRecordType, record.memberIndex, record.data};
}

// The same with its check value spoiled: for a reader that checks it, as if
// it were not there; for the plain reader, the same bytes to pass over.
inline tool::TrailerSpec spoiled(const tool::ExtensionRecordBytes& record) {
  tool::TrailerSpec spec = ours(record);
  spec.data.at(5) ^= 0x01;
  return spec;
}

}  // namespace sfx::test
