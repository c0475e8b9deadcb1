// Method-11 packing: hash-chain match finding over the 8192-byte window (with
// the spaces before the member's start; chains of four bytes beside the
// nearest place of three), once per member; a quick first parse
// for the symbol statistics, then a minimum-cost parse under the member's own
// symbol costs, refined over two passes that all read the same match lists;
// and the prefix code of the final parse written in the stream's tree layout.
#include "tool/encoders/method11_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "decoders/method11_distance_code.h"
#include "tool/encoders/method11_match_finder.h"
#include "tool/encoders/method11_prefix_code.h"
#include "tool/encoders/method11_relax.h"

namespace sfx::tool {
namespace {
using method11parse::kRelaxOverrun;

using method11search::kFirstPosition;
using method11search::kMaxMatch;
using method11search::kMinMatch;
using method11search::MatchFinder;
using method11search::Search;

using sfx::method11::distanceCodes;
using sfx::method11::distanceLengths;
using sfx::method11::lowerBitCount;

constexpr unsigned kLengthBias = 254;    // symbol = length + 254
constexpr unsigned kEndSymbol = 256;
constexpr unsigned kSymbols = 510;       // 0..509
constexpr unsigned kMaxTreeSymbols = 315;  // nodeCount = 2n - 2 <= 629
constexpr unsigned kMaxCodeLength = 32;

// How far the search goes down a chain, and, once a match of kGoodLength is
// found, how many candidates more it looks at: as a rule, and packing hard.
constexpr Search kUsualSearch{48, 8};
constexpr Search kHardSearch{256, 256};
constexpr unsigned kDeepestChain = 256;
// A match this long (the longest there is) is taken at once, and the
// positions it covers are passed through.
constexpr unsigned kNiceLength = kMaxMatch;
// A match this long passes the positions it covers without a search of
// their own, but for the last kSearchedTail: they take the match's rest,
// and the search resumes where a longer match could start that reaches past
// its end.
constexpr unsigned kSkimLength = 96;
constexpr unsigned kSearchedTail = 32;
static_assert(kSkimLength > kSearchedTail && kSkimLength < kNiceLength);
// Packing hard, passes beyond the third while they make the member smaller.
constexpr unsigned kMostExtraPasses = 3;
constexpr std::size_t kBlock = 16384;   // positions per parse block
// The largest member whose matches are kept for the later passes, and the
// most matches kept (16 MB).
constexpr std::size_t kLargestKeptLists = 4u << 20;
constexpr std::size_t kMostKeptMatches = 4u << 20;
// Working arrays up to this size stay from one member to the next.
constexpr std::size_t kKeptCapacity = 8u << 20;
constexpr std::uint32_t kInfinite = 1u << 30;
constexpr std::uint64_t kFewestUses = 2;  // a length used less often leaves the tree
// The parse prices symbols in sixteenths of a bit.
constexpr std::uint32_t kCostScale = 16;
// What a symbol's place in the tree costs: two entries of some 9.5 bits. A
// match length carries its share of it in every use, so that a length used
// a few times only must save that much over the other ways of covering its
// bytes.
constexpr double kTreeBitsPerSymbol = 19.0;
// What an allowed length that the last parse did not use costs, in bits
// beyond the longest code: its first use brings it into the tree.
constexpr std::uint32_t kUnusedExtraBits = 12;

// The matches of a member's positions, as the parse reads them: position
// after position from the first, each as a list of length << 16 | distance,
// longer and longer. Inside a long repeat a position is not searched: such a
// position has one match, the previous position's longest, one byte shorter
// at the same distance. A repeat of kNiceLength is passed through to its
// end, and the parse takes it whole; one of kSkimLength or more up to its
// last kSearchedTail positions, and the parse weighs every length of it.
//
// LiveLists searches the chains as the positions are read; MatchLists keeps
// what one such reading found, for the later passes of the parse. The two
// give the same lists, since those depend on the data alone.
class LiveLists {
 public:
  LiveLists(const std::uint8_t* data, std::size_t size, MatchFinder& finder, Search search)
      : size_(size), finder_(finder) {
    finder_.start(data, size, search);
  }

  // The matches of position i, which is the one after the position read
  // last: `count` of them at the pointer returned, valid until the next read.
  // Inline in each reader's loop over the positions, where what the search
  // reads of the finder stays at hand from one position to the next.
  [[gnu::always_inline]] const std::uint32_t* read(std::size_t i, unsigned& count) {
    count = 0;
    carriedRead_ = false;
    if (i + kMinMatch > size_) return found_.data();
    if (inside_ != 0) {
      // Within a long repeat: the position only enters the chains.
      --inside_;
      finder_.insertAt(i);
      carried_ -= 1u << 16;
      if ((carried_ >> 16) >= kMinMatch) count = 1;
      carriedRead_ = true;
      return &carried_;
    }
    const unsigned longest = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, size_ - i));
    count = finder_.findAndInsert(i, longest, found_.data());
    if (count != 0 && (found_[count - 1] >> 16) >= kNiceLength) {
      carried_ = found_[count - 1];
      inside_ = (carried_ >> 16) - 1;
    } else if (count != 0 && (found_[count - 1] >> 16) >= kSkimLength) {
      carried_ = found_[count - 1];
      inside_ = (carried_ >> 16) - kSearchedTail;
    }
    return found_.data();
  }

  // True when the position read last lies inside a long repeat.
  bool carried() const { return carriedRead_; }

 private:
  std::size_t size_;
  MatchFinder& finder_;
  std::array<std::uint32_t, kDeepestChain> found_{};
  std::uint32_t carried_ = 0;  // the repeat being passed through
  unsigned inside_ = 0;        // positions of it still to pass
  bool carriedRead_ = false;
};

// Per position the number of matches (kContinued for a position inside a
// long repeat), then the matches of all positions in order.
constexpr std::uint8_t kContinued = 255;
// Each match of a list is longer than the one before.
static_assert(kMaxMatch - kMinMatch + 1 < kContinued);

struct MatchLists {
  std::vector<std::uint8_t> counts;
  std::vector<std::uint32_t> matches;

  // Keeps the lists of the member; false, with nothing kept, when they would
  // hold more than `most` matches.
  bool find(const std::uint8_t* data, std::size_t size, MatchFinder& finder, Search search, std::size_t most,
            const ProgressSpan& progress) {
    counts.assign(size, 0);
    matches.clear();
    LiveLists live(data, size, finder, search);
    for (std::size_t i = 0; i < size; ++i) {
      if (i % kProgressStep == 0) progress.reached(i, size);
      unsigned count = 0;
      const std::uint32_t* found = live.read(i, count);
      if (count != 0 && live.carried()) {
        counts[i] = kContinued;
      } else {
        counts[i] = static_cast<std::uint8_t>(count);
        matches.insert(matches.end(), found, found + count);
        if (matches.size() > most) {
          counts.clear();
          matches.clear();
          return false;
        }
      }
    }
    return true;
  }
};

// Reads what MatchLists keeps, as LiveLists gives it.
class ListReader {
 public:
  explicit ListReader(const MatchLists& lists) : counts_(lists.counts.data()), next_(lists.matches.data()) {}

  const std::uint32_t* read(std::size_t i, unsigned& count) {
    const unsigned c = counts_[i];
    if (c == kContinued) {
      carried_ -= 1u << 16;
      count = 1;
      return &carried_;
    }
    const std::uint32_t* found = next_;
    next_ += c;
    count = c;
    carried_ = c != 0 ? found[c - 1] : 0;
    return found;
  }

 private:
  const std::uint8_t* counts_;
  const std::uint32_t* next_;
  std::uint32_t carried_ = 0;
};

// What a symbol costs in the current estimate, in sixteenths of a bit;
// kInfinite for a symbol the parse may not use.
struct CostModel {
  std::array<std::uint32_t, 256> literal{};
  // The lengths past kMaxMatch cost kInfinite: relaxLengths may read them.
  std::array<std::uint32_t, kMaxMatch + 1 + kRelaxOverrun> length{};
};

// A parse token: literal (length 1, the byte in `distance`) or a match.
struct Token {
  std::uint32_t packed;  // length << 16 | distance
  unsigned length() const { return packed >> 16; }
  unsigned distance() const { return packed & 0xFFFF; }
};

// The parse of a member: its matches, each with the number of literals in
// front of it (the literals are the data's own bytes, so they are not kept),
// and the symbol counts.
class Parse {
 public:
  std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(kSymbols, 0);

  // Gives back the memory of a parse of more than `bytes`.
  void release(std::size_t bytes) {
    if (matches_.capacity() * sizeof matches_[0] > bytes) matches_ = {};
  }

  void clear() {
    std::fill(counts.begin(), counts.end(), 0);
    matches_.clear();
    longGaps_.clear();
    gap_ = 0;
  }
  void addLiteral(std::uint8_t b) {
    ++counts[b];
    ++gap_;
  }
  void addMatch(unsigned length, unsigned distance) {
    ++counts[length + kLengthBias];
    std::uint32_t gap = kGapEscape;
    if (gap_ < kGapEscape) {
      gap = static_cast<std::uint32_t>(gap_);
    } else {
      longGaps_.push_back(gap_);
    }
    matches_.push_back(gap << 21 | length << 13 | (distance - 1));
    gap_ = 0;
  }

  // Calls literals(n) for each run of n literals and match(length,
  // distance) for each match, in order; then literals for those behind the
  // last match.
  template <typename Literals, typename MatchFn>
  void replay(Literals&& literals, MatchFn&& match) const {
    std::size_t nextLong = 0;
    for (const std::uint32_t m : matches_) {
      const std::uint32_t gap = m >> 21;
      literals(gap == kGapEscape ? longGaps_[nextLong++] : gap);
      match((m >> 13) & 0xFF, (m & 0x1FFF) + 1);
    }
    literals(gap_);
  }

 private:
  // Per match: literals in front (11 bits), length (8), distance - 1 (13).
  static constexpr std::uint32_t kGapEscape = 0x7FF;
  std::vector<std::uint32_t> matches_;
  std::vector<std::size_t> longGaps_;  // the runs of kGapEscape literals or more
  std::size_t gap_ = 0;                // literals since the last match
};

// The working arrays of a parse, kept from pass to pass and member to member.
struct ParseScratch {
  std::vector<std::uint32_t> price = std::vector<std::uint32_t>(kBlock + kMaxMatch + 2 + kRelaxOverrun);
  std::vector<std::uint32_t> from = std::vector<std::uint32_t>(kBlock + kMaxMatch + 2 + kRelaxOverrun);  // tokens
  std::vector<Token> reversed;
};

inline std::uint32_t distanceCost(unsigned distance, unsigned lowerBits) {
  return (distanceLengths[(distance - 1) >> lowerBits] + lowerBits) * kCostScale;
}


// A minimum-cost parse of the whole member, block by block, under `costs`,
// into `parse`. Reads the matches of every position once, in order, from
// `lists` (a ListReader or a LiveLists); offers each match's lengths through
// `relax` (a form of relaxLengths). Always inlined, so that the form built
// for AVX2 is inlined too, into the caller built for it (parseMemberAs).
template <auto relax, typename Lists>
[[gnu::always_inline]] inline void parseMember(const std::uint8_t* data, std::size_t size, Lists&& reader,
                                               const CostModel& costs, ParseScratch& scratch, Parse& parse,
                                               const ProgressSpan& progress) {
  parse.clear();
  // The arrays by their starts: their sizes hold every index a block uses.
  std::uint32_t* const price = scratch.price.data();
  std::uint32_t* const from = scratch.from.data();
  std::vector<Token>& reversed = scratch.reversed;
  // The longest allowed length not above l, 0 when there is none.
  std::array<unsigned, kMaxMatch + 1> allowedAtMost{};
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) {
    allowedAtMost[l] = costs.length[l] < kInfinite ? l : allowedAtMost[l - 1];
  }

  // The lower distance bits of the matches at position i; they change only
  // where kFirstPosition + i gains a bit, and are worked out again there.
  unsigned lowerBits = 0;
  std::size_t lowerBitsUntil = 0;

  std::size_t start = 0;
  while (start < size) {
    progress.reached(start, size);
    const std::size_t blockEnd = std::min(size, start + kBlock);
    // The prices the block reaches: up to a longest match from its last
    // position. (The fast forms' lanes past a match's end read what stands
    // further on and write it back unchanged.)
    std::fill(price, price + (blockEnd - start) + kMaxMatch, kInfinite);
    price[0] = 0;
    std::size_t i = start;
    while (i < blockEnd) {
      const std::size_t k = i - start;
      if (i >= lowerBitsUntil) {
        const auto q = static_cast<std::uint32_t>(std::min<std::size_t>(0xFFFF, kFirstPosition + i));
        lowerBits = lowerBitCount(q);
        lowerBitsUntil = q == 0xFFFF ? SIZE_MAX : (std::size_t{1} << std::bit_width(q)) - kFirstPosition;
      }
      const std::uint32_t here = price[k];
      const std::uint32_t literal = here + costs.literal[data[i]];
      if (literal < price[k + 1]) {
        price[k + 1] = literal;
        from[k + 1] = 1u << 16 | data[i];
      }
      unsigned count = 0;
      const std::uint32_t* found = reader.read(i, count);
      const unsigned longestFound = count != 0 ? found[count - 1] >> 16 : 0;
      if (longestFound >= kNiceLength && allowedAtMost[longestFound] != 0) {
        // Long repeats: take the match whole and skip the positions it covers.
        const unsigned length = allowedAtMost[longestFound];
        const unsigned distance = found[count - 1] & 0xFFFF;
        const std::uint32_t cost = here + costs.length[length] + distanceCost(distance, lowerBits);
        if (cost < price[k + length]) {
          price[k + length] = cost;
          from[k + length] = length << 16 | distance;
        }
        unsigned skipped = 0;
        for (std::size_t j = i + 1; j < i + length; ++j) reader.read(j, skipped);
        i += length;
        continue;
      }
      unsigned shorter = kMinMatch - 1;
      for (unsigned c = 0; c < count; ++c) {
        const unsigned matchLength = found[c] >> 16;
        const std::uint32_t base = here + distanceCost(found[c] & 0xFFFF, lowerBits);
        relax(price + k, from + k, costs.length.data(), base, shorter + 1, matchLength, found[c] & 0xFFFF);
        shorter = matchLength;
      }
      ++i;
    }
    // Every position up to i has its final price: walk back from i.
    reversed.clear();
    for (std::size_t k = i - start; k > 0; k -= from[k] >> 16) reversed.push_back({from[k]});
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
      if (it->length() == 1) {
        parse.addLiteral(static_cast<std::uint8_t>(it->distance()));
      } else {
        parse.addMatch(it->length(), it->distance());
      }
    }
    start = i;
  }
  parse.counts[kEndSymbol] = 1;
}

#if SFX_RELAX_AVX2
template <typename Lists>
SFX_RELAX_AVX2_TARGET void parseMemberEightLanes(const std::uint8_t* data, std::size_t size, Lists&& reader,
                                                 const CostModel& costs, ParseScratch& scratch, Parse& parse,
                                                 const ProgressSpan& progress) {
  parseMember<method11parse::relaxLengthsAvx2>(data, size, reader, costs, scratch, parse, progress);
}
#endif

// parseMember with the relaxation of `lanes`.
template <typename Lists>
void parseMemberAs(Method11Encoder::Lanes lanes, const std::uint8_t* data, std::size_t size, Lists&& reader,
                   const CostModel& costs, ParseScratch& scratch, Parse& parse, const ProgressSpan& progress) {
#if SFX_RELAX_AVX2
  if (lanes == Method11Encoder::Lanes::Eight) {
    parseMemberEightLanes(data, size, reader, costs, scratch, parse, progress);
    return;
  }
#else
  static_cast<void>(lanes);
#endif
  parseMember<method11parse::relaxLengths>(data, size, reader, costs, scratch, parse, progress);
}

// The first parse, for the symbol statistics only: at each position the
// longest match, taken one position later when the next one is longer
// (any length may be used), else a literal. Reads every position once, in
// order, as parseMember does.
template <typename Lists>
void parseLazy(const std::uint8_t* data, std::size_t size, Lists&& reader, Parse& parse,
               const ProgressSpan& progress) {
  parse.clear();
  auto longestAt = [&](std::size_t i) {
    unsigned count = 0;
    const std::uint32_t* found = reader.read(i, count);
    return count != 0 ? found[count - 1] : 0u;
  };
  std::size_t i = 0;
  std::size_t told = 0;  // the position progress was told at
  std::uint32_t here = size != 0 ? longestAt(0) : 0;
  while (i < size) {
    if (i - told >= kProgressStep) {
      progress.reached(i, size);
      told = i;
    }
    if (here == 0) {
      parse.addLiteral(data[i]);
      ++i;
      if (i < size) here = longestAt(i);
      continue;
    }
    const unsigned length = here >> 16;
    const std::uint32_t next = i + 1 < size ? longestAt(i + 1) : 0;
    if ((next >> 16) > length) {
      parse.addLiteral(data[i]);
      ++i;
      here = next;
      continue;
    }
    parse.addMatch(length, here & 0xFFFF);
    for (std::size_t j = i + 2; j < i + length; ++j) longestAt(j);
    i += length;
    if (i < size) here = longestAt(i);
  }
  parse.counts[kEndSymbol] = 1;
}

// Costs from a parse's counts: a used symbol costs what its share of the
// symbols says (-log2 of it, in sixteenths of a bit), a match length besides
// its share of the tree entries; an allowed symbol that the parse did not
// use a good deal more than the longest code.
CostModel costsFromCounts(const std::vector<std::uint64_t>& counts, const std::array<bool, kSymbols>& allowed) {
  const std::vector<std::uint8_t> lengths = method11::codeLengths(counts, kMaxCodeLength);
  const unsigned longest = *std::max_element(lengths.begin(), lengths.end());
  std::uint64_t total = 0;
  for (const std::uint64_t c : counts) total += c;
  CostModel costs;
  auto cost = [&](unsigned s) -> std::uint32_t {
    if (!allowed[s]) return kInfinite;
    if (counts[s] == 0) return (longest + kUnusedExtraBits) * kCostScale;
    double bits = std::log2(static_cast<double>(total) / static_cast<double>(counts[s]));
    if (s > kEndSymbol) bits += kTreeBitsPerSymbol / static_cast<double>(counts[s]);
    return static_cast<std::uint32_t>(std::lround(bits * kCostScale));
  };
  for (unsigned b = 0; b < 256; ++b) costs.literal[b] = cost(b);
  costs.length.fill(kInfinite);
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) costs.length[l] = cost(l + kLengthBias);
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

std::vector<std::uint8_t> writeMember(const std::uint8_t* data, std::size_t size, const Parse& parse) {
  std::vector<std::uint64_t> counts = parse.counts;
  unsigned used = 0;
  for (auto c : counts) used += c != 0 ? 1 : 0;
  if (used < 2) counts[0] = 1;  // a tree needs two symbols; the end is one
  const method11::CodeTree tree = method11::buildCodeTree(method11::codeLengths(counts, kMaxCodeLength));

  BitWriter out;
  // Room for what a member takes at most but for unusual trees: reserved,
  // untouched memory costs nothing, and the output is not copied as it grows.
  out.reserve(size + size / 8 + 4096);
  out.put(static_cast<std::uint32_t>(tree.entries.size()), 16);
  out.put(tree.entryWidth, 8);
  for (std::uint16_t e : tree.entries) out.put(e, tree.entryWidth);
  std::size_t produced = 0;
  parse.replay(
      [&](std::size_t literals) {
        for (const std::size_t end = produced + literals; produced < end; ++produced) {
          out.put(tree.codes[data[produced]], tree.lengths[data[produced]]);
        }
      },
      [&](unsigned length, unsigned distance) {
        const unsigned symbol = length + kLengthBias;
        out.put(tree.codes[symbol], tree.lengths[symbol]);
        const unsigned d =
            lowerBitCount(static_cast<std::uint32_t>(std::min<std::size_t>(0xFFFF, kFirstPosition + produced)));
        const unsigned upper = (distance - 1) >> d;
        out.put(distanceCodes[upper], distanceLengths[upper]);
        out.put((distance - 1) & ((1u << d) - 1), d);
        produced += length;
      });
  out.put(tree.codes[kEndSymbol], tree.lengths[kEndSymbol]);
  return out.finish();
}

}  // namespace

struct Method11Encoder::Tables {
  Lanes lanes = Lanes::Four;
  MatchFinder finder;
  MatchLists lists;
  ParseScratch scratch;
  Parse parse;
};

Method11Encoder::Lanes Method11Encoder::widestLanes() {
#if SFX_RELAX_AVX2
  return method11parse::relaxHasAvx2() ? Lanes::Eight : Lanes::Four;
#else
  return Lanes::Four;
#endif
}

Method11Encoder::Method11Encoder(Lanes lanes) : tables_(std::make_unique<Tables>()) { tables_->lanes = lanes; }
Method11Encoder::~Method11Encoder() = default;

std::vector<std::uint8_t> Method11Encoder::encode(const std::uint8_t* data, std::size_t size, MatchReuse reuse,
                                                  Effort effort, const ProgressSpan& progress) {
  std::array<std::uint64_t, 256> histogram{};
  for (std::size_t i = 0; i < size; ++i) ++histogram[data[i]];
  Tables& t = *tables_;
  const Search search = effort == Effort::Hard ? kHardSearch : kUsualSearch;
  // Progress in equal parts, one for each walk over the data: the search
  // for the lists to keep, if it is tried, the quick parse, the passes.
  const bool tryKeeping = reuse == MatchReuse::WhenSmall && size <= kLargestKeptLists;
  const unsigned walks = (tryKeeping ? 4 : 3) + (effort == Effort::Hard ? kMostExtraPasses : 0);
  unsigned walk = 0;
  auto nextPart = [&] { return progress.part(walk++, walks); };
  // The lists are kept while they stay small; a large member, or one with
  // very many matches, has its chains searched again in each pass instead.
  const bool keep = tryKeeping && t.lists.find(data, size, t.finder, search, kMostKeptMatches, nextPart());
  auto pass = [&](const CostModel& costs) {
    if (keep) {
      parseMemberAs(t.lanes, data, size, ListReader(t.lists), costs, t.scratch, t.parse, nextPart());
    } else {
      parseMemberAs(t.lanes, data, size, LiveLists(data, size, t.finder, search), costs, t.scratch, t.parse,
                    nextPart());
    }
  };

  // The quick parse with every length decides which lengths the tree can
  // hold. Then the minimum-cost parse under the costs of the parse before.
  if (keep) {
    parseLazy(data, size, ListReader(t.lists), t.parse, nextPart());
  } else {
    parseLazy(data, size, LiveLists(data, size, t.finder, search), t.parse, nextPart());
  }
  std::array<bool, kSymbols> allowed = chooseSymbols(histogram, t.parse.counts);
  pass(costsFromCounts(t.parse.counts, allowed));
  // Every symbol in the tree costs two entries; a length used once saves
  // less than that, so the second pass does without it.
  for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) {
    if (t.parse.counts[l + kLengthBias] < kFewestUses) allowed[l + kLengthBias] = false;
  }
  pass(costsFromCounts(t.parse.counts, allowed));
  std::vector<std::uint8_t> packed = writeMember(data, size, t.parse);
  // Packing hard: more passes under the costs of the one before, for as
  // long as they give a smaller member.
  for (unsigned extra = 0; effort == Effort::Hard && extra < kMostExtraPasses; ++extra) {
    pass(costsFromCounts(t.parse.counts, allowed));
    std::vector<std::uint8_t> again = writeMember(data, size, t.parse);
    if (again.size() >= packed.size()) break;
    packed = std::move(again);
  }
  progress.finished();
  // What a large member needed is not kept for the next.
  if (t.lists.matches.capacity() > kKeptCapacity / 4) t.lists.matches = {};
  if (t.lists.counts.capacity() > kKeptCapacity) t.lists.counts = {};
  t.parse.release(kKeptCapacity);
  return packed;
}

std::vector<std::uint8_t> encodeMethod11(const std::uint8_t* data, std::size_t size) {
  Method11Encoder encoder;
  return encoder.encode(data, size);
}

}  // namespace sfx::tool
