#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decoders/method11_decoder.h"
#include "tool/encoders/method11_encoder.h"
#include "tool/encoders/method11_prefix_code.h"

namespace sfx::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes a member as the stream driver does: input in pieces of random
// size, each call offered a random room of 501 to 4096 bytes.
Bytes decodeInPieces(const Bytes& stream, std::mt19937& rng, std::size_t maxPiece) {
  std::vector<std::uint8_t> work(kWorkAreaBytes, 0x5A);
  sfx::method11::begin(work.data());
  Bytes output;
  std::size_t position = 0;
  std::size_t pieceEnd = std::min(stream.size(), 1 + rng() % maxPiece);
  for (std::size_t calls = 0; calls < 10'000'000; ++calls) {
    const std::size_t room = 501 + rng() % (4096 - 500);
    std::vector<std::uint8_t> out(room);
    std::uint16_t inCount = static_cast<std::uint16_t>(pieceEnd - position);
    std::uint16_t outCount = static_cast<std::uint16_t>(room);
    const std::uint8_t last = pieceEnd == stream.size() ? 1 : 0;
    const std::uint8_t done =
        sfx::method11::step(stream.data() + position, &inCount, out.data(), &outCount, work.data(), last);
    output.insert(output.end(), out.begin(), out.begin() + outCount);
    position += inCount;
    if (done == 1) return output;
    if (position == pieceEnd && pieceEnd < stream.size()) {
      pieceEnd = std::min(stream.size(), position + 1 + rng() % maxPiece);
    }
  }
  ADD_FAILURE() << "the decoder did not finish";
  return output;
}

// Checks that the member's tree is well formed: at most 629 entries, the
// smallest width, every pair reached once from the root, leaves <= 509.
void expectWellFormedTree(const Bytes& stream) {
  ASSERT_GE(stream.size(), 3u);
  const unsigned nodeCount = stream[0] | stream[1] << 8;
  const unsigned width = stream[2];
  ASSERT_GE(nodeCount, 2u);
  ASSERT_LE(nodeCount, 629u);
  ASSERT_EQ(nodeCount % 2, 0u);
  std::vector<unsigned> entries(nodeCount);
  std::size_t bit = 24;
  unsigned largest = 0;
  for (unsigned& e : entries) {
    e = 0;
    for (unsigned i = 0; i < width; ++i, ++bit) {
      ASSERT_LT(bit / 8, stream.size());
      e |= ((stream[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    largest = std::max(largest, e);
  }
  EXPECT_EQ(width, std::max(1u, static_cast<unsigned>(std::bit_width(largest))));
  std::vector<int> seen(nodeCount, 0);
  std::vector<unsigned> pending = {nodeCount - 2};
  unsigned leaves = 0;
  while (!pending.empty()) {
    const unsigned p = pending.back();
    pending.pop_back();
    for (unsigned b = 0; b < 2; ++b) {
      ++seen[p + b];
      const unsigned e = entries[p + b];
      if (e < nodeCount) {
        ASSERT_LT(e + 1, nodeCount);
        pending.push_back(e);
      } else {
        ASSERT_LE(e - nodeCount, 509u);
        ++leaves;
      }
    }
  }
  EXPECT_EQ(leaves, nodeCount / 2 + 1);
  for (unsigned k = 0; k < nodeCount; ++k) EXPECT_EQ(seen[k], 1) << "entry " << k;
}

struct Sample {
  std::string name;
  Bytes data;
};

std::vector<Sample> samples() {
  std::mt19937 rng(11);
  std::vector<Sample> s;
  s.push_back({"empty", {}});
  s.push_back({"one byte", {0x7F}});
  s.push_back({"one space", {' '}});
  Bytes all(256);
  for (unsigned i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  s.push_back({"all byte values", all});
  s.push_back({"long run", Bytes(100000, 0)});
  s.push_back({"leading spaces", [] {
                 Bytes b(700, ' ');
                 for (char c : std::string("then some words, then some more words")) b.push_back(static_cast<std::uint8_t>(c));
                 return b;
               }()});
  {
    const char* words[] = {"the ", "method ", "window ", "of ", "spaces ", "tree ", "match ", "a ", "literal\r\n", "code "};
    Bytes text;
    while (text.size() < 60000) {
      for (char c : std::string(words[rng() % 10])) text.push_back(static_cast<std::uint8_t>(c));
    }
    s.push_back({"text", text});
  }
  {
    Bytes random(50000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    s.push_back({"random", random});
  }
  {
    // Every byte value and repeats of every length: more symbols than the
    // tree can hold, so the encoder must choose its match lengths.
    Bytes mixed;
    for (int round = 0; round < 40; ++round) {
      for (unsigned i = 0; i < 256; ++i) mixed.push_back(static_cast<std::uint8_t>(rng()));
      for (unsigned length = 3; length <= 300; length += 1 + rng() % 3) {
        const std::size_t back = 1 + rng() % std::min<std::size_t>(mixed.size(), 8000);
        for (unsigned k = 0; k < length; ++k) mixed.push_back(mixed[mixed.size() - back]);
      }
    }
    s.push_back({"all literals and many lengths", mixed});
  }
  {
    // Structured data past the window: repeats far and near.
    Bytes far;
    Bytes block(5000);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng() % 7);
    for (int i = 0; i < 8; ++i) {
      far.insert(far.end(), block.begin(), block.end());
      block[rng() % block.size()] ^= 0x40;
    }
    s.push_back({"more than 8192 bytes", far});
  }
  return s;
}

TEST(Method11RoundTrip, EncoderOutputDecodesInAnyPieces) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.name);
    const Bytes packed = encodeMethod11(sample.data.data(), sample.data.size());
    expectWellFormedTree(packed);
    for (std::size_t maxPiece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65024}}) {
      const Bytes decoded = decodeInPieces(packed, rng, maxPiece);
      ASSERT_EQ(decoded.size(), sample.data.size()) << "pieces up to " << maxPiece;
      ASSERT_TRUE(decoded == sample.data) << "pieces up to " << maxPiece;
    }
  }
}

TEST(Method11RoundTrip, CompressesWhatRepeats) {
  const Bytes run(100000, 'x');
  EXPECT_LT(encodeMethod11(run.data(), run.size()).size(), 600u);
  std::string line = "Expanding C:\\GAMES\\TOVEK\\FILE.DAT Finished.\r\n";
  std::string text;
  for (int i = 0; i < 1000; ++i) text += line;
  const Bytes bytes(text.begin(), text.end());
  EXPECT_LT(encodeMethod11(bytes.data(), bytes.size()).size(), 800u);
  // Random bytes cost about their own size, plus the tree.
  std::mt19937 rng(3);
  Bytes random(20000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  EXPECT_LT(encodeMethod11(random.data(), random.size()).size(), 20000u + 20000u / 50 + 800u);
}

// The symbols that the member's tree holds leaves for.
std::vector<unsigned> treeSymbols(const Bytes& stream) {
  const unsigned nodeCount = stream[0] | stream[1] << 8;
  const unsigned width = stream[2];
  std::vector<unsigned> symbols;
  std::size_t bit = 24;
  for (unsigned k = 0; k < nodeCount; ++k) {
    unsigned e = 0;
    for (unsigned i = 0; i < width; ++i, ++bit) e |= ((stream[bit / 8] >> (bit % 8)) & 1u) << i;
    if (e >= nodeCount) symbols.push_back(e - nodeCount);
  }
  std::sort(symbols.begin(), symbols.end());
  return symbols;
}

TEST(Method11RoundTrip, ALengthThatOnlyOneMatchCouldUseStaysOutOfTheTree) {
  // Letters with a phrase that repeats all through them, and one string of
  // 40 letters that comes back once, between bytes that stop the match: a
  // length of 40 would be used once, and two tree entries cost more than it
  // saves over shorter matches and literals.
  std::mt19937 rng(40);
  auto letters = [&](Bytes& into, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) into.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
  };
  const std::string phrase = "the method ";
  Bytes unique;
  letters(unique, 40);
  Bytes data;
  for (int round = 0; round < 300; ++round) {
    letters(data, 20 + rng() % 20);
    data.insert(data.end(), phrase.begin(), phrase.end());
    if (round == 100 || round == 140) {
      data.push_back(round == 100 ? '#' : '%');
      data.insert(data.end(), unique.begin(), unique.end());
      data.push_back(round == 100 ? '!' : '?');
    }
  }
  Method11Encoder encoder;
  const Bytes packed = encoder.encode(data.data(), data.size());
  expectWellFormedTree(packed);
  const std::vector<unsigned> symbols = treeSymbols(packed);
  EXPECT_FALSE(std::binary_search(symbols.begin(), symbols.end(), 40u + 254u));
  // The phrase's length is held, and the single bytes are literals.
  EXPECT_TRUE(std::binary_search(symbols.begin(), symbols.end(), static_cast<unsigned>(phrase.size()) + 254u));
  for (unsigned b : {'#', '%', '!', '?'}) EXPECT_TRUE(std::binary_search(symbols.begin(), symbols.end(), b));
  std::mt19937 pieces(7);
  EXPECT_TRUE(decodeInPieces(packed, pieces, 64) == data);
  // The same bytes again, from the encoder that packed them and from a
  // fresh one, and packing hard.
  EXPECT_EQ(encoder.encode(data.data(), data.size()), packed);
  EXPECT_EQ(encodeMethod11(data.data(), data.size()), packed);
  const Bytes hard = encoder.encode(data.data(), data.size(), Method11Encoder::MatchReuse::Never,
                                    Method11Encoder::Effort::Hard);
  EXPECT_LE(hard.size(), packed.size());
  EXPECT_TRUE(decodeInPieces(hard, pieces, 64) == data);
}

TEST(Method11RoundTrip, RandomInputsOfEverySmallSize) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (std::size_t size = 0; size < 300; ++size) {
    Bytes data(size);
    const unsigned alphabet = 1 + rng() % 256;
    for (auto& b : data) b = static_cast<std::uint8_t>(rng() % alphabet + (alphabet == 1 ? ' ' : 0));
    const Bytes packed = encodeMethod11(data.data(), data.size());
    expectWellFormedTree(packed);
    ASSERT_TRUE(decodeInPieces(packed, rng, 1 + rng() % 16) == data) << "size " << size;
  }
}

TEST(Method11PrefixCode, TreeLayoutOfAThreeSymbolCode) {
  // Lengths 1, 2, 2: the root pair last, one inner pair at entry 0.
  std::vector<std::uint8_t> lengths(510, 0);
  lengths['A'] = 1;
  lengths['B'] = 2;
  lengths[256] = 2;
  const method11::CodeTree tree = method11::buildCodeTree(lengths);
  ASSERT_EQ(tree.entries.size(), 4u);
  EXPECT_EQ(tree.entries[2], 4 + 'A');
  EXPECT_EQ(tree.entries[3], 0);
  EXPECT_EQ(tree.entries[0], 4 + 'B');
  EXPECT_EQ(tree.entries[1], 4 + 256);
  EXPECT_EQ(tree.entryWidth, 9u);
  EXPECT_EQ(tree.codes['A'], 0u);
  EXPECT_EQ(tree.codes['B'], 0b01u);  // 1 then 0, first bit lowest
  EXPECT_EQ(tree.codes[256], 0b11u);
}

TEST(Method11PrefixCode, LengthsStayWithinTheLimit) {
  // Fibonacci counts give a code as deep as there are symbols.
  std::vector<std::uint64_t> counts(40);
  std::uint64_t a = 1, b = 1;
  for (auto& c : counts) {
    c = a;
    const std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  const auto lengths = method11::codeLengths(counts, 12);
  EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 12);
  double kraft = 0;
  for (auto l : lengths) kraft += std::ldexp(1.0, -l);
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  EXPECT_NO_THROW(method11::buildCodeTree(lengths));
}

TEST(Method11PrefixCode, TwoListsGiveTheDepthsOfThePriorityQueue) {
  // Counts of every shape: none or one symbol counted, many equal counts
  // (the ties decide the tree), a few symbols among many, and counts that
  // grow as Fibonacci numbers (a tree some ninety deep).
  std::mt19937_64 rng(1618);
  std::vector<std::vector<std::uint64_t>> cases = {{}, {0, 0}, {5}, {0, 7, 0}, {3, 3}, {1, 1, 1, 1, 1}, {9, 0, 9, 9}};
  std::vector<std::uint64_t> fibonacci(300, 0);
  for (std::size_t i = 0; i < 92; ++i) fibonacci[i] = i < 2 ? 1 : fibonacci[i - 1] + fibonacci[i - 2];
  for (std::size_t i = 92; i < fibonacci.size(); ++i) fibonacci[i] = 1;  // sums stay below 2^64
  cases.push_back(fibonacci);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint64_t> counts(510);
    const unsigned spread = 1u << (round % 20);
    for (auto& c : counts) c = rng() % 4 == 0 ? 0 : rng() % spread;
    cases.push_back(counts);
  }
  for (std::size_t k = 0; k < cases.size(); ++k) {
    ASSERT_EQ(method11::huffmanDepths(cases[k]), method11::huffmanDepthsPlain(cases[k])) << "case " << k;
  }
}

}  // namespace
}  // namespace sfx::tool
