// A file in three pieces joined by the records of ours, for the tests of
// the program and of sfxtool extract and test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/sha256.h"
#include "e2e/sfx_helpers.h"
#include "support/trailer_records.h"

namespace sfx::test {

inline tool::Digest pieceDigest(const std::string& text) {
  tool::Digest d{};
  sha256(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), d.data());
  return d;
}

// A file in three pieces, "BIG.001" to "BIG.003", joined by the first
// piece's record, and a member behind it. `change` alters the records (by
// member number, from 1) before they are written; `withNext` puts the
// member behind.
inline std::vector<std::uint8_t> piecesArchive(void (*change)(std::vector<tool::MemberFields>&), bool withNext = true) {
  const char* parts[] = {"aaa", "bbb", "cc"};
  std::vector<tool::MemberSpec> members;
  std::vector<tool::MemberFields> fields;
  for (int k = 0; k < 3; ++k) {
    members.push_back(tool::storedMember("BIG.00" + std::to_string(k + 1), bytesOfText(parts[k])));
    tool::MemberFields f;
    f.path = "Big File.bin";
    f.digest = pieceDigest(parts[k]);
    fields.push_back(f);
  }
  fields[0].pieces = 3;
  fields[0].joinedSize = 8;
  fields[0].mode = 0755;
  fields[0].modified = 1600000001;
  if (withNext) members.push_back(tool::storedMember("NEXT.TXT", bytesOfText("next")));
  if (change != nullptr) change(fields);
  std::vector<tool::TrailerSpec> trailer;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    trailer.push_back(ours(tool::memberRecord(static_cast<std::uint16_t>(i + 1), fields[i])));
  }
  return tool::writeArchive(members, trailer);
}

}  // namespace sfx::test
