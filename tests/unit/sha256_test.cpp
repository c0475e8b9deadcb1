// SHA-256 against the published examples, and fed in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/sha256.h"

namespace sfx {
namespace {

std::string hex(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string digestOf(const std::string& text) {
  std::uint8_t digest[kSha256Bytes];
  sha256(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), digest);
  return hex(digest, sizeof digest);
}

TEST(Sha256, PublishedExamples) {
  // FIPS 180-4's one-block and two-block (448-bit) messages, and the empty one.
  EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(digestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, AMillionAsInPiecesOfEverySize) {
  // The million 'a' fed in pieces of 1, 2, ... 200 bytes in turn: blocks
  // are gathered across every kind of boundary.
  const std::vector<std::uint8_t> a(200, 'a');
  Sha256 sha;
  sha256Init(sha);
  std::size_t fed = 0;
  for (std::size_t piece = 1; fed < 1000000; piece = piece % 200 + 1) {
    const std::size_t n = std::min(piece, 1000000 - fed);
    sha256Update(sha, a.data(), n);
    sha256Update(sha, a.data(), 0);
    fed += n;
  }
  std::uint8_t digest[kSha256Bytes];
  sha256Final(sha, digest);
  EXPECT_EQ(hex(digest, sizeof digest), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PaddingAtEveryLengthAroundABlock) {
  // Lengths 55 to 65 put the length field in the first block or push it to
  // a second: fed whole and byte by byte, the digests agree.
  for (std::size_t length = 55; length <= 65; ++length) {
    const std::string text(length, 'x');
    Sha256 sha;
    sha256Init(sha);
    for (char c : text) sha256Update(sha, reinterpret_cast<const std::uint8_t*>(&c), 1);
    std::uint8_t digest[kSha256Bytes];
    sha256Final(sha, digest);
    EXPECT_EQ(hex(digest, sizeof digest), digestOf(text)) << length;
  }
  // A message of exactly one block, whose padding takes a block of its own.
  EXPECT_EQ(digestOf(std::string(64, 'x')), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c");
}

TEST(Crc32, CheckValue) {
  const std::string text = "123456789";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  EXPECT_EQ(crc32Final(crc32Update(kCrc32Start, bytes, text.size())), 0xCBF43926u);
  // In two pieces, the same.
  EXPECT_EQ(crc32Final(crc32Update(crc32Update(kCrc32Start, bytes, 4), bytes + 4, 5)), 0xCBF43926u);
}

}  // namespace
}  // namespace sfx
