// Trailer records for the archives the tests build, named by what they hold.
#pragma once

#include <cstdint>
#include <string>

#include "archive/layout.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"

namespace sfx::test {

// A note about member `member` (0: about the archive as a whole).
inline tool::TrailerSpec note(std::uint16_t member, const std::string& text) {
  return {kRecordNote, member, bytesOf(text)};
}

// The folder stored for member `member`, as written ("SUB\\", "\\TOP\\LOW\\").
inline tool::TrailerSpec folder(std::uint16_t member, const std::string& path) {
  return {kRecordPath, member, bytesOf(path)};
}

}  // namespace sfx::test
