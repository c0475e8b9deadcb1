/*
 * Checks the method 10 encoder by feeding its output back through decoders and comparing the
 * bytes, and checks its run-length stage against hand-written results. The generators build inputs
 * from a seeded random engine passed by reference, so each draw moves the state that later draws
 * see. Most tests hand their data to expectRoundTrip, which encodes once and decodes that one
 * packed buffer in several ways. Tests that pass a stats object read it after that call, to
 * confirm that the input really drove the encoder into the intended behaviour.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decoders/method10_decoder.h"
#include "method10_test_helpers.h"
#include "tool/encoders/method10_encoder.h"

namespace sfx::method10 {
namespace {

using testing::Decoded;
using testing::decodeWhole;
using testing::decodeWith;
using testing::freshWork;
using tool::encodeMethod10;
using tool::Method10Stats;
using tool::runLengthStage;
using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Words from a vocabulary large enough that the dictionary fills many times.
Bytes wordSoup(std::mt19937& rng, std::size_t size, std::size_t vocabulary) {
  // The vocabulary must be at least 1 when size is above zero, because the word pick below takes a
  // remainder by it.
  std::vector<std::string> words(vocabulary);
  for (auto& w : words) {
    const std::size_t n = 2 + rng() % 9;
    for (std::size_t i = 0; i < n; ++i) w.push_back(static_cast<char>('a' + rng() % 26));
  }
  Bytes out;
  while (out.size() < size) {
    const std::string& w = words[rng() % words.size()];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(rng() % 11 == 0 ? '\n' : ' ');
  }
  // The loop stops only after a whole word and its separator, so it can overshoot; the cut makes
  // the length exact, often in mid-word.
  out.resize(size);
  return out;
}

Bytes noise(std::mt19937& rng, std::size_t size) {
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Decodes with random chunks and room, as well as in one piece.
void expectRoundTrip(const Bytes& data, unsigned seed, Method10Stats* stats = nullptr) {
  const Bytes packed = encodeMethod10(data.data(), data.size(), stats);
  // A plain reading of the format, with a model of its own, sees the same
  // bytes and not one code that names an undefined entry.
  std::size_t undefined = 0;
  // This runs before the decoder under test, so a mismatch here points at the encoder or the
  // reference reader. A failed ASSERT leaves only this function: a calling loop still goes on to
  // its next input.
  ASSERT_TRUE(testing::referenceDecode(packed, &undefined) == data) << "seed " << seed;
  ASSERT_EQ(undefined, 0u) << "seed " << seed;
  const Decoded whole = decodeWhole(packed);
  ASSERT_TRUE(whole.finished) << "seed " << seed;
  ASSERT_EQ(whole.bytes.size(), data.size()) << "seed " << seed;
  ASSERT_TRUE(whole.bytes == data) << "seed " << seed;
  std::mt19937 rng(seed);
  for (int i = 0; i < 3; ++i) {
    // The first pass uses tiny sizes, chunks of 1 to 7 and room of 1 to 3, so that decoding must
    // stop and resume very often. Later passes draw up to 5000 and 4096.
    const std::size_t chunk = 1 + rng() % (i == 0 ? 7 : 5000);
    const std::size_t room = 1 + rng() % (i == 0 ? 3 : 4096);
    std::vector<std::uint8_t> work = freshWork(static_cast<std::uint8_t>(rng()));
    const Decoded got = decodeWith(packed, chunk, room, work);
    ASSERT_TRUE(got.finished) << "seed " << seed << " chunk " << chunk << " room " << room;
    ASSERT_TRUE(got.bytes == data) << "seed " << seed << " chunk " << chunk << " room " << room;
  }
}

struct StageCase {
  const char* name;
  Bytes input;
  Bytes staged;
};

TEST(Method10Encoder, RunLengthStage) {
  const std::uint8_t b = 'q';
  // A count gives the full run length, including the plain byte already written, so a count n
  // after that byte adds n - 1 copies. For 257 bytes, the first 255 are followed by a count of 3
  // for the 2 left over; for 256, the single byte left is written plain.
  const StageCase cases[] = {
      {"empty", {}, {}},
      {"a marker is escaped", {0x90}, {0x90, 0x00}},
      {"runs of the marker stay escapes", {0x90, 0x90, 0x90, 0x90},
       {0x90, 0x00, 0x90, 0x00, 0x90, 0x00, 0x90, 0x00}},
      {"three stay plain", {b, b, b}, {b, b, b}},
      {"four become a run", {b, b, b, b}, {b, 0x90, 4}},
      {"255 in one count", Bytes(255, b), {b, 0x90, 255}},
      {"256: one plain byte more", Bytes(256, b), {b, 0x90, 255, b}},
      {"257: a second count", Bytes(257, b), {b, 0x90, 255, 0x90, 3}},
      {"510", Bytes(510, b), {b, 0x90, 255, 0x90, 255, b}},
      {"a run after an escape", {0x90, 7, 7, 7, 7, 7}, {0x90, 0, 7, 0x90, 5}},
  };
  for (const StageCase& c : cases) {
    EXPECT_EQ(runLengthStage(c.input.data(), c.input.size()), c.staged) << c.name;
  }
}

TEST(Method10Encoder, EmptyInputIsTheEndCodeAlone) {
  EXPECT_EQ(encodeMethod10(nullptr, 0), Bytes{0x01});
}

TEST(Method10Encoder, SmallRoundTrips) {
  const Bytes cases[] = {
      text("a"),
      text("abababababababab"),
      text("TOBEORNOTTOBEORTOBEORNOT#"),
      Bytes(1000, 0x90),
      Bytes(70000, 0x00),
      Bytes{0x41, 0x90, 0x41, 0x41, 0x90, 0x00, 0x90, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  unsigned seed = 1;
  for (const Bytes& data : cases) expectRoundTrip(data, seed++);
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  expectRoundTrip(all, seed++);
}

TEST(Method10Encoder, TextFillsTheDictionaryAndSharesTheCodeSpace) {
  std::mt19937 rng(11);
  const Bytes data = wordSoup(rng, 600000, 3000);
  Method10Stats stats;
  expectRoundTrip(data, 11, &stats);
  EXPECT_GT(stats.replacements, 5u * kMaxEntries) << "the dictionary filled many times over";
  EXPECT_GT(stats.sharedCodes, stats.codes / 2);
  EXPECT_EQ(stats.widestCode, 13u);
  // Encoded again because expectRoundTrip keeps its packed buffer to itself. The limit is 420000
  // bytes for 600000 of input.
  const Bytes packed = encodeMethod10(data.data(), data.size());
  EXPECT_LT(packed.size(), data.size() * 7 / 10);
}

TEST(Method10Encoder, AlternatingNoiseAndTextCrossBothLayouts) {
  std::mt19937 rng(21);
  Bytes data;
  for (int block = 0; block < 12; ++block) {
    const Bytes piece = block % 2 == 0 ? wordSoup(rng, 30000, 400) : noise(rng, 8000);
    data.insert(data.end(), piece.begin(), piece.end());
  }
  Method10Stats stats;
  expectRoundTrip(data, 21, &stats);
  // Twelve alternating blocks meet at 11 borders; at least 6 switches are required, not one per
  // border.
  EXPECT_GE(stats.layoutSwitches, 6u);
  EXPECT_GT(stats.sharedCodes, 0u);
  EXPECT_GT(stats.codes - stats.sharedCodes, 0u);
  EXPECT_GT(stats.replacements, 0u);
}

TEST(Method10Encoder, NoiseStaysInTheFlaggedLayout) {
  std::mt19937 rng(31);
  const Bytes data = noise(rng, 50000);
  Method10Stats stats;
  expectRoundTrip(data, 31, &stats);
  // No code may be counted as shared, yet replacements must occur, so the dictionary is exercised
  // in this layout too.
  EXPECT_EQ(stats.sharedCodes, 0u);
  EXPECT_GT(stats.replacements, 0u);
}

TEST(Method10Encoder, RandomMixturesRoundTrip) {
  // Listing 0x90 twice makes it two picks in five.
  const std::uint8_t kSymbols[] = {0x90, 0x90, 0x00, 'a', 'b'};
  for (unsigned seed = 100; seed < 112; ++seed) {
    std::mt19937 rng(seed);
    Bytes data;
    const std::size_t pieces = 1 + rng() % 12;
    for (std::size_t p = 0; p < pieces; ++p) {
      Bytes piece;
      switch (rng() % 4) {
        case 0:
          piece = noise(rng, rng() % 6000);
          break;
        case 1:
          // The size may be 0, giving an empty piece, but the added 1 keeps the vocabulary from
          // being empty.
          piece = wordSoup(rng, rng() % 40000, 1 + rng() % 2000);
          break;
        case 2:
          piece.assign(rng() % 2000, static_cast<std::uint8_t>(rng() % 2 ? 0x90 : rng()));
          break;
        default:
          // Few symbols, many markers: long strings, runs and escapes mixed.
          piece.resize(rng() % 20000);
          for (auto& b : piece) b = kSymbols[rng() % sizeof kSymbols];
          break;
      }
      data.insert(data.end(), piece.begin(), piece.end());
    }
    expectRoundTrip(data, seed);
  }
}

}  // namespace
}  // namespace sfx::method10
