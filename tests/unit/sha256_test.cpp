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

TEST(Sha256, InstructionsAgreeWithPlainCode) {
  // The published examples through the plain form, which runs everywhere.
  auto plainDigest = [](const std::uint8_t* bytes, std::size_t count, std::size_t piece) {
    Sha256 sha;
    sha256Init(sha, Sha256Form::Plain);
    EXPECT_FALSE(sha.instructions);
    for (std::size_t at = 0; at < count; at += piece) sha256Update(sha, bytes + at, std::min(piece, count - at));
    std::uint8_t digest[kSha256Bytes];
    sha256Final(sha, digest);
    return hex(digest, sizeof digest);
  };
  const std::string abc = "abc";
  EXPECT_EQ(plainDigest(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size(), 1),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  if (sha256FastestForm() != Sha256Form::Instructions) GTEST_SKIP() << "no SHA instructions on this processor";
  // Pseudo-random data of every length up to four blocks and some long
  // ones, whole and in pieces that split blocks: the instructions give the
  // plain form's digest.
  std::vector<std::uint8_t> data(70000);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 256; ++n) lengths.push_back(n);
  for (std::size_t n : {1000u, 4096u, 65535u, 70000u}) lengths.push_back(n);
  for (const std::size_t n : lengths) {
    for (const std::size_t piece : {n + 1, std::size_t{7}, std::size_t{100}}) {
      Sha256 sha;
      sha256Init(sha, Sha256Form::Instructions);
      for (std::size_t at = 0; at < n; at += piece) sha256Update(sha, data.data() + at, std::min(piece, n - at));
      std::uint8_t digest[kSha256Bytes];
      sha256Final(sha, digest);
      EXPECT_EQ(hex(digest, sizeof digest), plainDigest(data.data(), n, piece)) << n << " in pieces of " << piece;
    }
  }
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
