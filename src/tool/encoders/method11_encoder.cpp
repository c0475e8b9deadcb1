// Method-11 packing: hash-chain match finding over the 8192-byte window (with
// the spaces before the member's start), a minimum-cost parse under the
// member's own code lengths refined over a few passes, and the prefix code of
// the final parse written in the stream's tree layout.
#include "tool/encoders/method11_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "decoders/method11_distance_code.h"
#include "tool/encoders/method11_prefix_code.h"

namespace sfx::tool {
namespace {

using sfx::method11::distanceCodes;
using sfx::method11::distanceLengths;
using sfx::method11::lowerBitCount;

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 255;
constexpr unsigned kLengthBias = 254;    // symbol = length + 254
constexpr unsigned kEndSymbol = 256;
constexpr unsigned kSymbols = 510;       // 0..509
constexpr unsigned kMaxTreeSymbols = 315;  // nodeCount = 2n - 2 <= 629
constexpr unsigned kMaxCodeLength = 32;
constexpr std::size_t kWindow = 8192;
constexpr unsigned kFirstPosition = 60;

// Spaces in front of the data: matches may reach before the start. Any
// source further back than this reads at least 255 spaces, as the first of
// these positions does at a smaller distance.
constexpr std::size_t kPrefix = 512;
constexpr std::size_t kPrefixInserted = kMaxMatch + 3;

constexpr unsigned kHashBits = 16;
constexpr unsigned kChainDepth = 48;
constexpr unsigned kNiceLength = 160;   // a match this long is taken at once
constexpr std::size_t kBlock = 16384;   // positions per parse block
constexpr std::uint32_t kInfinite = 1u << 30;
constexpr std::uint64_t kFewestUses = 3;  // a length used less often leaves the tree

// The largest distance a match may have when `produced` bytes precede it.
inline unsigned maxDistance(std::size_t produced) {
  const std::size_t q = kFirstPosition + produced;
  return 64u << lowerBitCount(q > 0xFFFF ? 0xFFFFu : static_cast<std::uint32_t>(q));
}

struct Match {
  unsigned length;
  unsigned distance;
};

class MatchFinder {
 public:
  MatchFinder(const std::uint8_t* data, std::size_t size) {
    buffer_.assign(kPrefix, ' ');
    buffer_.insert(buffer_.end(), data, data + size);
    buffer_.resize(buffer_.size() + 8, 0);  // room for word compares
    reset();
  }

  void reset() {
    head_.assign(std::size_t{1} << kHashBits, -1);
    prev_.assign(kWindow, -1);
    for (std::size_t pos = kPrefix - kPrefixInserted; pos < kPrefix; ++pos) insert(pos);
  }

  // Matches at data position i, longest below `longest`: each entry is
  // longer than the one before and at the smallest distance found for it.
  // Inserts i. Returns the number of matches stored in `found`.
  unsigned findAndInsert(std::size_t i, unsigned longest, Match* found) {
    const std::size_t pos = kPrefix + i;
    const std::size_t limit = maxDistance(i);
    unsigned count = 0;
    unsigned best = kMinMatch - 1;
    std::int64_t candidate = head_[hashAt(pos)];
    for (unsigned depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
      const std::size_t from = static_cast<std::size_t>(candidate);
      if (pos - from > limit) break;
      if (buffer_[from + best] == buffer_[pos + best]) {
        const unsigned length = matchLength(from, pos, longest);
        if (length > best) {
          best = length;
          found[count++] = {length, static_cast<unsigned>(pos - from)};
          if (length >= longest) break;
        }
      }
      const std::int64_t next = prev_[from & (kWindow - 1)];
      if (next >= candidate) break;
      candidate = next;
    }
    insert(pos);
    return count;
  }

  void insertAt(std::size_t i) { insert(kPrefix + i); }

 private:
  std::uint32_t hashAt(std::size_t pos) const {
    const std::uint32_t v = std::uint32_t{buffer_[pos]} << 16 | std::uint32_t{buffer_[pos + 1]} << 8 | buffer_[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void insert(std::size_t pos) {
    std::int64_t& slot = head_[hashAt(pos)];
    prev_[pos & (kWindow - 1)] = slot;
    slot = static_cast<std::int64_t>(pos);
  }
  unsigned matchLength(std::size_t from, std::size_t pos, unsigned longest) const {
    unsigned length = 0;
    while (length + 8 <= longest) {
      std::uint64_t a, b;
      std::memcpy(&a, &buffer_[from + length], 8);
      std::memcpy(&b, &buffer_[pos + length], 8);
      if (a != b) return length + static_cast<unsigned>(std::countr_zero(a ^ b)) / 8;
      length += 8;
    }
    while (length < longest && buffer_[from + length] == buffer_[pos + length]) ++length;
    return length;
  }

  std::vector<std::uint8_t> buffer_;
  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> prev_;
};

// Bits a symbol costs in the current estimate; kInfinite for a symbol the
// parse may not use.
struct CostModel {
  std::array<std::uint32_t, 256> literal{};
  std::array<std::uint32_t, kMaxMatch + 1> length{};
};

// A parse token: literal (length 1, the byte in `distance`) or a match.
struct Token {
  std::uint32_t packed;  // length << 16 | distance
  unsigned length() const { return packed >> 16; }
  unsigned distance() const { return packed & 0xFFFF; }
};

struct Parse {
  std::vector<Token> tokens;
  std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(kSymbols, 0);
};

inline std::uint32_t distanceCost(unsigned distance, unsigned lowerBits) {
  return distanceLengths[(distance - 1) >> lowerBits] + lowerBits;
}

// A minimum-cost parse of the whole member, block by block, under `costs`.
Parse parseMember(const std::uint8_t* data, std::size_t size, MatchFinder& finder, const CostModel& costs) {
  Parse parse;
  parse.tokens.reserve(size / 4 + 16);
  finder.reset();
  std::vector<std::uint32_t> price(kBlock + kMaxMatch + 2);
  std::vector<Token> from(kBlock + kMaxMatch + 2);
  std::vector<Token> reversed;
  std::array<Match, kMaxMatch + 1> found{};
  // The longest allowed length not above l, 0 when there is none.
  std::array<unsigned, kMaxMatch + 1> allowedAtMost{};
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) {
    allowedAtMost[l] = costs.length[l] < kInfinite ? l : allowedAtMost[l - 1];
  }

  std::size_t start = 0;
  while (start < size) {
    const std::size_t blockEnd = std::min(size, start + kBlock);
    std::fill(price.begin(), price.end(), kInfinite);
    price[0] = 0;
    std::size_t i = start;
    while (i < blockEnd) {
      const std::size_t k = i - start;
      const std::uint32_t here = price[k];
      const std::uint32_t literal = here + costs.literal[data[i]];
      if (literal < price[k + 1]) {
        price[k + 1] = literal;
        from[k + 1] = {1u << 16 | data[i]};
      }
      if (size - i < kMinMatch) {
        ++i;
        continue;
      }
      const unsigned longest = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, size - i));
      const unsigned count = finder.findAndInsert(i, longest, found.data());
      const unsigned lowerBits = lowerBitCount(static_cast<std::uint32_t>(std::min<std::size_t>(0xFFFF, kFirstPosition + i)));
      if (count != 0 && found[count - 1].length >= kNiceLength && allowedAtMost[found[count - 1].length] != 0) {
        // Long repeats: take the match whole and skip the positions it covers.
        const Match& m = found[count - 1];
        const unsigned length = allowedAtMost[m.length];
        const std::uint32_t cost = here + costs.length[length] + distanceCost(m.distance, lowerBits);
        if (cost < price[k + length]) {
          price[k + length] = cost;
          from[k + length] = {length << 16 | m.distance};
        }
        for (std::size_t j = i + 1; j < i + length && size - j >= kMinMatch; ++j) finder.insertAt(j);
        i += length;
        continue;
      }
      unsigned shorter = kMinMatch - 1;
      for (unsigned c = 0; c < count; ++c) {
        const Match& m = found[c];
        const std::uint32_t base = here + distanceCost(m.distance, lowerBits);
        for (unsigned l = shorter + 1; l <= m.length; ++l) {
          const std::uint32_t cost = base + costs.length[l];
          if (cost < price[k + l]) {
            price[k + l] = cost;
            from[k + l] = {l << 16 | m.distance};
          }
        }
        shorter = m.length;
      }
      ++i;
    }
    // Every position up to i has its final price: walk back from i.
    reversed.clear();
    for (std::size_t k = i - start; k > 0; k -= from[k].length()) reversed.push_back(from[k]);
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
      parse.tokens.push_back(*it);
      ++parse.counts[it->length() == 1 ? it->distance() : it->length() + kLengthBias];
    }
    start = i;
  }
  parse.counts[kEndSymbol] = 1;
  return parse;
}

// Costs from the code lengths of a parse's counts. Allowed symbols that the
// parse did not use get a little more than the longest code.
CostModel costsFromCounts(const std::vector<std::uint64_t>& counts, const std::array<bool, kSymbols>& allowed) {
  const std::vector<std::uint8_t> lengths = method11::codeLengths(counts, kMaxCodeLength);
  const unsigned longest = *std::max_element(lengths.begin(), lengths.end());
  CostModel costs;
  auto cost = [&](unsigned s) -> std::uint32_t {
    if (!allowed[s]) return kInfinite;
    return lengths[s] != 0 ? lengths[s] : longest + 2;
  };
  for (unsigned b = 0; b < 256; ++b) costs.literal[b] = cost(b);
  costs.length.fill(kInfinite);
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) costs.length[l] = cost(l + kLengthBias);
  return costs;
}

// A first estimate: literals by their frequency, lengths a little dearer as
// they grow.
CostModel initialCosts(const std::array<std::uint64_t, 256>& histogram, std::size_t size) {
  CostModel costs;
  for (unsigned b = 0; b < 256; ++b) {
    if (histogram[b] == 0) {
      costs.literal[b] = kInfinite;
    } else {
      const double bits = std::log2(static_cast<double>(size) / static_cast<double>(histogram[b]));
      costs.literal[b] = static_cast<std::uint32_t>(std::clamp(std::lround(bits), 1l, 20l));
    }
  }
  costs.length.fill(kInfinite);
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) costs.length[l] = 4 + static_cast<std::uint32_t>(std::bit_width(l)) / 2;
  return costs;
}

// Which match lengths the tree may hold: the symbols are capped at 315, and
// every literal of the data stays available. The most used lengths win.
std::array<bool, kSymbols> chooseSymbols(const std::array<std::uint64_t, 256>& histogram,
                                         const std::vector<std::uint64_t>& counts) {
  std::array<bool, kSymbols> allowed{};
  unsigned literals = 0;
  for (unsigned b = 0; b < 256; ++b) {
    allowed[b] = histogram[b] != 0;
    literals += allowed[b] ? 1 : 0;
  }
  allowed[kEndSymbol] = true;
  const unsigned budget = kMaxTreeSymbols - 1 - literals;
  std::vector<unsigned> lengths;
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) lengths.push_back(l);
  std::stable_sort(lengths.begin(), lengths.end(), [&](unsigned a, unsigned b) {
    return counts[a + kLengthBias] * a > counts[b + kLengthBias] * b;
  });
  // Used lengths by the bits they cover, then unused ones from the shortest.
  for (unsigned n = 0; n < budget && n < lengths.size(); ++n) allowed[lengths[n] + kLengthBias] = true;
  return allowed;
}

class BitWriter {
 public:
  void put(std::uint32_t value, unsigned width) {
    acc_ |= std::uint64_t{value} << count_;
    count_ += width;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  std::vector<std::uint8_t> finish() {
    if (count_ != 0) bytes_.push_back(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    count_ = 0;
    return std::move(bytes_);
  }
  void reserve(std::size_t n) { bytes_.reserve(n); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t acc_ = 0;
  unsigned count_ = 0;
};

std::vector<std::uint8_t> writeMember(const Parse& parse) {
  std::vector<std::uint64_t> counts = parse.counts;
  unsigned used = 0;
  for (auto c : counts) used += c != 0 ? 1 : 0;
  if (used < 2) counts[0] = 1;  // a tree needs two symbols; the end is one
  const method11::CodeTree tree = method11::buildCodeTree(method11::codeLengths(counts, kMaxCodeLength));

  BitWriter out;
  out.reserve(parse.tokens.size() + 1024);
  out.put(static_cast<std::uint32_t>(tree.entries.size()), 16);
  out.put(tree.entryWidth, 8);
  for (std::uint16_t e : tree.entries) out.put(e, tree.entryWidth);
  std::size_t produced = 0;
  for (const Token& t : parse.tokens) {
    if (t.length() == 1) {
      out.put(tree.codes[t.distance()], tree.lengths[t.distance()]);
      ++produced;
      continue;
    }
    const unsigned symbol = t.length() + kLengthBias;
    out.put(tree.codes[symbol], tree.lengths[symbol]);
    const unsigned d = lowerBitCount(static_cast<std::uint32_t>(std::min<std::size_t>(0xFFFF, kFirstPosition + produced)));
    const unsigned upper = (t.distance() - 1) >> d;
    out.put(distanceCodes[upper], distanceLengths[upper]);
    out.put((t.distance() - 1) & ((1u << d) - 1), d);
    produced += t.length();
  }
  out.put(tree.codes[kEndSymbol], tree.lengths[kEndSymbol]);
  return out.finish();
}

}  // namespace

std::vector<std::uint8_t> encodeMethod11(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint64_t, 256> histogram{};
  for (std::size_t i = 0; i < size; ++i) ++histogram[data[i]];
  MatchFinder finder(data, size);

  // Pass 1 with estimated costs and every length; it decides which lengths
  // the tree can hold. Then refine the costs from the parse itself.
  Parse parse = parseMember(data, size, finder, initialCosts(histogram, size));
  std::array<bool, kSymbols> allowed = chooseSymbols(histogram, parse.counts);
  parse = parseMember(data, size, finder, costsFromCounts(parse.counts, allowed));
  // Every symbol in the tree costs two entries; a length used only a few
  // times saves less than that, so the last pass does without it.
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) {
    if (parse.counts[l + kLengthBias] < kFewestUses) allowed[l + kLengthBias] = false;
  }
  parse = parseMember(data, size, finder, costsFromCounts(parse.counts, allowed));
  return writeMember(parse);
}

}  // namespace sfx::tool
