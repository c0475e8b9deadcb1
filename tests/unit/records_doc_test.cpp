// The worked example in docs/records.md is what the writer writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "archive/sha256.h"
#include "support/test_support.h"
#include "tool/records/extension_writer.h"

namespace sfx {
namespace {

// The bytes of the document's ```hex block: each line an offset, then bytes
// in hex.
std::vector<std::uint8_t> documentedBytes() {
  std::istringstream doc(test::readFile(std::string(SFX_SOURCE_DIR) + "/docs/records.md"));
  std::vector<std::uint8_t> bytes;
  std::string line;
  // The fence has to be the whole line. If it is not found, both loops end at once and the result
  // is empty, so the comparison fails and doesn't pass by accident.
  while (std::getline(doc, line) && line != "```hex") {}
  while (std::getline(doc, line) && line != "```") {
    std::istringstream words(line);
    std::string word;
    words >> word;  // the offset
    while (words >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

// Lays the bytes out as offset lines of 16 bytes in hex, the form documentedBytes reads, so the
// output of a failure can serve as the new block in the document.
std::string dump(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char cell[24];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) {
      std::snprintf(cell, sizeof cell, "%s%04zX", i == 0 ? "" : "\n", i);
      out += cell;
    }
    std::snprintf(cell, sizeof cell, " %02X", bytes[i]);
    out += cell;
  }
  return out;
}

// The fields here have to match the example in the document. The digest is that of the three bytes
// "abc", and `emplace` must come first to make room for it.
TEST(RecordsDocument, WorkedExampleIsWhatTheWriterWrites) {
  tool::MemberFields fields;
  fields.path = "Docs/Read me.txt";
  fields.mode = 0644;
  fields.modified = 1704164645;  // 2024-01-02 03:04:05 UTC
  fields.digest.emplace();
  sha256(reinterpret_cast<const std::uint8_t*>("abc"), 3, fields.digest->data());
  const std::vector<std::uint8_t> written = tool::recordFileBytes(tool::memberRecord(1, fields));
  EXPECT_EQ(documentedBytes(), written) << "the writer writes:\n" << dump(written);
}

}  // namespace
}  // namespace sfx
