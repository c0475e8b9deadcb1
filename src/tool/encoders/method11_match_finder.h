// Method 11's match search: hash chains over the 8192-byte window, with the
// spaces before the member's start. Two forms of the search that give the
// same matches: the fast one the encoder uses, and the plain one, every
// bound checked on its own and bytes compared one at a time, that the tests
// hold it against.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoders/method11_distance_code.h"

namespace sfx::tool::method11search {

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 255;
inline constexpr std::size_t kWindow = 8192;
inline constexpr unsigned kFirstPosition = 60;

// Spaces in front of the data: matches may reach before the start. Any
// source further back than this reads at least 255 spaces, as the first of
// these positions does at a smaller distance.
inline constexpr std::size_t kPrefix = 512;
inline constexpr std::size_t kPrefixInserted = kMaxMatch + 3;

// The chain heads (of four bytes), and the last places of three bytes: four
// times as many as the window has positions, so that two different three
// bytes seldom share a place and the nearest match of three is not lost.
inline constexpr unsigned kHashBits = 14;
inline constexpr unsigned kHash3Bits = 16;
// How far the search goes down a chain, and, once a match of kGoodLength is
// found, how many candidates more it looks at.
struct Search {
  unsigned chainDepth;
  unsigned goodDepth;
};
// Once a match this long is found, the search looks at goodDepth more
// candidates only: longer ones rarely pay for the time.
inline constexpr unsigned kGoodLength = 64;

// The largest distance a match may have when `produced` bytes precede it:
// the whole window from kWholeWindowFrom bytes on, as most positions are.
inline constexpr std::size_t kWholeWindowFrom = 4096 - kFirstPosition;
constexpr unsigned maxDistanceBy(std::size_t produced) {
  const std::size_t q = kFirstPosition + produced;
  return 64u << sfx::method11::lowerBitCount(q > 0xFFFF ? 0xFFFFu : static_cast<std::uint32_t>(q));
}
static_assert(maxDistanceBy(kWholeWindowFrom) == kWindow && maxDistanceBy(kWholeWindowFrom - 1) < kWindow);
inline unsigned maxDistance(std::size_t produced) {
  return produced >= kWholeWindowFrom ? static_cast<unsigned>(kWindow) : maxDistanceBy(produced);
}

// Hash chains over the 8192-byte window, kept from member to member. The
// chains link the positions that begin with the same four bytes (by their
// hash), so that a search passes over fewer candidates that match three
// bytes only; beside them, the last position of each three bytes (by their
// hash) gives the nearest match of three, the one a match of three is best
// taken from. Every position is stored as a stamp: the member's base plus
// its place in the member's buffer (the spaces in front, then the data). A
// stamp below the base belongs to an earlier member and ends a chain, so a
// new member needs no clearing of the tables; they are cleared only when
// the stamps would pass `lastStamp` (the tests set it low).
class MatchFinder {
 public:
  static constexpr std::uint32_t kLastStamp = 0xFFFFFFF0u;

  explicit MatchFinder(std::uint32_t lastStamp = kLastStamp)
      : head_(std::size_t{1} << kHashBits, 0),
        head3_(std::size_t{1} << kHash3Bits, 0),
        links_(kBufferBytes, 0),
        lastStamp_(lastStamp) {}

  // Starts on a member of `size` bytes at `data`, with the spaces in front
  // already inserted. Its positions are then searched or inserted in order,
  // from the first, while the data stays where it is: the finder copies it
  // a part at a time, into a buffer of its own beside the spaces.
  void start(const std::uint8_t* data, std::size_t size, Search search) {
    data_ = data;
    size_ = size;
    search_ = search;
    if (next_base_ > lastStamp_ - kPrefix - size) {
      std::fill(head_.begin(), head_.end(), 0);
      std::fill(head3_.begin(), head3_.end(), 0);
      std::fill(links_.begin(), links_.end(), 0);
      next_base_ = 1;
    }
    base_ = next_base_;
    next_base_ = base_ + static_cast<std::uint32_t>(kPrefix + size);
    std::fill_n(bytes_.begin(), kPrefix, ' ');
    origin_ = 0;
    originStamp_ = base_;
    filled_ = kPrefix;
    fill();
    for (std::size_t pos = kPrefix - kPrefixInserted; pos < kPrefix; ++pos) insert(pos);
  }

  // Matches at data position i (i + kMinMatch <= the member's size), none
  // longer than `longest` (at most what is left of the member), as
  // length << 16 | distance: each entry is longer than the one before and at
  // the smallest distance found for it.
  // Inserts i. Returns the number of matches stored in `found`.
  unsigned findAndInsert(std::size_t i, unsigned longest, std::uint32_t* found) {
    const std::size_t pos = kPrefix + i;
    hold(pos);
    const std::uint32_t stamp = base_ + static_cast<std::uint32_t>(pos);
    const std::uint8_t* here = bytes_.data() + (pos - origin_);
    const std::uint32_t four = fourBytes(here);
    const std::uint32_t hash3 = hashOf3(four);
    const std::uint32_t hash4 = hashOf4(four);
    prefetchNext(here);
    // The oldest stamp in reach: of this member, and no further back than
    // the distance allows.
    const std::uint32_t limit = maxDistance(i);
    const std::uint32_t lowest = pos > limit ? stamp - limit : base_;
    unsigned count = 0;
    unsigned best = kMinMatch - 1;
    // The nearest place with the same three bytes gives the shortest match
    // at its smallest distance; the chain of four bytes gives the longer ones.
    const std::uint32_t nearest = head3_[hash3];
    if (nearest >= lowest) {
      const std::uint32_t distance = stamp - nearest;
      const unsigned length = matchLength(here - distance, here, longest);
      if (length > best) {
        best = length;
        found[count++] = length << 16 | distance;
      }
    }
    // Every candidate in reach is older than the one before it in its
    // chain, with no test of it: a candidate in reach is a position of this
    // member already inserted, and its link, kept beside its byte in the
    // buffer's place, is the head its own insertion found, a stamp of an
    // earlier position of this member or one below the base. The link is
    // read, as the bytes are, through an address that the stamp is added
    // to (four times), with no ring to wrap.
    // A candidate can be longer than best only if its bytes up to best
    // match: the eight bytes that end at best (those of them from the
    // candidate's place on) are compared at once, so that few candidates
    // that are no longer reach matchLength. They are read from the buffer
    // at the place of the candidate's stamp, through an address that the
    // stamp is added to, and compared with the position's, kept aside.
    const std::uintptr_t buffer = reinterpret_cast<std::uintptr_t>(bytes_.data()) - originStamp_;
    const std::uintptr_t links = reinterpret_cast<std::uintptr_t>(links_.data()) - std::uintptr_t{originStamp_} * 4;
    std::uintptr_t atBest = buffer + best - 7;
    std::uint64_t mask = bytesUpTo(best);
    std::uint64_t key = eightBytes(here + best - 7) & mask;
    std::uint32_t candidate = head_[hash4];
    unsigned depthLimit = best >= longest ? 0 : search_.chainDepth;
    for (unsigned depth = 0; candidate >= lowest && depth < depthLimit; ++depth) {
      // The next link is asked for before the compare, so that a compare
      // guessed wrong does not hold the walk up.
      const std::uint32_t next = *reinterpret_cast<const std::uint32_t*>(links + std::uintptr_t{candidate} * 4);
      if ((eightBytes(reinterpret_cast<const std::uint8_t*>(atBest + candidate)) & mask) == key) {
        const std::uint32_t distance = stamp - candidate;
        const unsigned length = matchLength(here - distance, here, longest);
        if (length > best) {
          best = length;
          found[count++] = length << 16 | distance;
          if (length >= longest) break;
          if (length >= kGoodLength) depthLimit = std::min(depthLimit, depth + search_.goodDepth);
          atBest = buffer + best - 7;
          mask = bytesUpTo(best);
          key = eightBytes(here + best - 7) & mask;
        }
      }
      candidate = next;
    }
    insert(pos, hash3, hash4);
    return count;
  }

  // The plain form of findAndInsert, with the same result: the bytes read
  // from the member itself and compared one at a time, each candidate
  // checked on its own to be of this member and within the distance, the
  // chain ended where it would not go back.
  unsigned findAndInsertPlain(std::size_t i, unsigned longest, std::uint32_t* found) {
    const std::size_t pos = kPrefix + i;
    hold(pos);
    const std::size_t limit = maxDistanceBy(i);
    // The byte at a place of the member's buffer: a space, the data, zeros.
    auto at = [&](std::size_t place) -> std::uint8_t {
      return place < kPrefix ? ' ' : place < kPrefix + size_ ? data_[place - kPrefix] : 0;
    };
    const std::uint32_t four = std::uint32_t{at(pos)} << 24 | std::uint32_t{at(pos + 1)} << 16 |
                               std::uint32_t{at(pos + 2)} << 8 | (i + kMinMatch < size_ ? at(pos + 3) : 0);
    const std::uint32_t hash3 = hashOf3(four);
    const std::uint32_t hash4 = hashOf4(four);
    unsigned count = 0;
    unsigned best = kMinMatch - 1;
    auto offer = [&](std::size_t from) {
      if (at(from + best) != at(pos + best)) return;
      unsigned length = 0;
      while (length < longest && at(from + length) == at(pos + length)) ++length;
      if (length > best) {
        best = length;
        found[count++] = length << 16 | static_cast<std::uint32_t>(pos - from);
      }
    };
    const std::uint32_t nearest = head3_[hash3];
    if (nearest >= base_ && pos - (nearest - base_) <= limit) offer(nearest - base_);
    std::uint32_t candidate = head_[hash4];
    unsigned depthLimit = best >= longest ? 0 : search_.chainDepth;
    for (unsigned depth = 0; candidate >= base_ && depth < depthLimit; ++depth) {
      const std::size_t from = candidate - base_;
      if (pos - from > limit) break;
      const unsigned before = best;
      offer(from);
      if (best >= longest) break;
      if (best > before && best >= kGoodLength) depthLimit = std::min(depthLimit, depth + search_.goodDepth);
      const std::uint32_t next = linkOf(candidate);
      if (next >= candidate) break;
      candidate = next;
    }
    insert(pos, hash3, hash4);
    return count;
  }

  void insertAt(std::size_t i) {
    const std::size_t pos = kPrefix + i;
    hold(pos);
    const std::uint32_t four = fourBytes(bytes_.data() + (pos - origin_));
    prefetchNext(bytes_.data() + (pos - origin_));
    insert(pos, hashOf3(four), hashOf4(four));
  }

  // For the tests: whether every stamp in reach of data position i, the
  // next to be inserted, links to an older one, as the fast walk takes for
  // granted.
  bool linksGoBackFrom(std::size_t i) const {
    const std::size_t pos = kPrefix + i;
    const std::uint32_t stamp = base_ + static_cast<std::uint32_t>(pos);
    const std::uint32_t limit = maxDistanceBy(i);
    for (std::uint32_t s = pos > limit ? stamp - limit : base_; s < stamp; ++s) {
      if (linkOf(s) >= s) return false;
    }
    return true;
  }

 private:
  // The buffer holds the member's buffer (the spaces, the data, kAhead
  // zeros behind it) from the place origin_ up to filled_, a part at a time:
  // a search at a position reads back no further than kBehind before the
  // window (the eight bytes that end at best, of a candidate as far back as
  // the window goes), and on no further than kAhead (a match's last eight
  // bytes compared together, the fourth byte of the hash at the last
  // position).
  static constexpr std::size_t kBehind = 8;
  static constexpr std::size_t kAhead = kMaxMatch + 8;
  static constexpr std::size_t kPart = std::size_t{1} << 16;
  static constexpr std::size_t kBufferBytes = kWindow + kPart + kAhead;
  static_assert(kBufferBytes >= kPrefix + kAhead);

  // The link of an inserted stamp in reach.
  std::uint32_t linkOf(std::uint32_t stamp) const { return links_[stamp - originStamp_]; }

  // Makes the buffer hold what a search at `pos` reads.
  void hold(std::size_t pos) {
    if (pos + kAhead > filled_) slide(pos);
  }
  // The window behind pos moves to the front, and the next part follows:
  // once a part, out of the search's way.
  [[gnu::noinline]] void slide(std::size_t pos) {
    const std::size_t from = pos - kWindow - kBehind;
    std::memmove(bytes_.data(), bytes_.data() + (from - origin_), filled_ - from);
    std::memmove(links_.data(), links_.data() + (from - origin_), (pos - from) * sizeof(std::uint32_t));
    origin_ = from;
    originStamp_ = base_ + static_cast<std::uint32_t>(from);
    fill();
  }
  // Fills the buffer behind filled_: the member's next bytes, and the
  // zeros behind the last.
  void fill() {
    const std::size_t dataEnd = kPrefix + size_;
    const std::size_t end = std::min(origin_ + kBufferBytes, dataEnd + kAhead);
    if (filled_ < dataEnd) {
      const std::size_t n = std::min(end, dataEnd) - filled_;
      std::memcpy(bytes_.data() + (filled_ - origin_), data_ + (filled_ - kPrefix), n);
      filled_ += n;
    }
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(filled_ - origin_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(end - origin_), 0);
    filled_ = end;
  }

  // The four bytes at p, the first one highest: the hash of three takes
  // the first three of them.
  static std::uint32_t fourBytes(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
  }
  // Of the eight bytes that end at `best`, those from the start on.
  static std::uint64_t bytesUpTo(unsigned best) {
    return best >= 7 ? ~std::uint64_t{0} : ~std::uint64_t{0} << 8 * (7 - best);
  }
  static std::uint64_t eightBytes(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static std::uint32_t hashOf3(std::uint32_t four) { return ((four >> 8) * 2654435761u) >> (32 - kHash3Bits); }
  static std::uint32_t hashOf4(std::uint32_t four) { return (four * 2654435761u) >> (32 - kHashBits); }
  // The table slots of the position after `here` are asked for now: the
  // tables are larger than the nearest cache, and the next search starts
  // with a load of each.
  void prefetchNext(const std::uint8_t* here) const {
    const std::uint32_t four = fourBytes(here + 1);
    __builtin_prefetch(head3_.data() + hashOf3(four));
    __builtin_prefetch(head_.data() + hashOf4(four));
  }
  void insert(std::size_t pos) {
    const std::uint32_t four = fourBytes(bytes_.data() + (pos - origin_));
    insert(pos, hashOf3(four), hashOf4(four));
  }
  void insert(std::size_t pos, std::uint32_t hash3, std::uint32_t hash4) {
    const std::uint32_t stamp = base_ + static_cast<std::uint32_t>(pos);
    head3_[hash3] = stamp;
    std::uint32_t& slot = head_[hash4];
    links_[pos - origin_] = slot;
    slot = stamp;
  }
  // The common length of a and b, up to `longest`: eight bytes at a time,
  // the last eight reaching at most seven bytes past b + longest (into the
  // zeros behind the data at its end).
  static unsigned matchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned longest) {
    for (unsigned length = 0;; length += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      if (x != y) return std::min(longest, length + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8);
      if (length + 8 >= longest) return longest;
    }
  }

  std::vector<std::uint32_t> head_;   // chains of four bytes
  std::vector<std::uint32_t> head3_;  // the last place of three bytes
  std::vector<std::uint32_t> links_;  // by place as bytes_: the head each insertion found
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(kBufferBytes);
  std::size_t origin_ = 0;         // the place of bytes_[0]
  std::uint32_t originStamp_ = 1;  // and its stamp
  std::size_t filled_ = 0;         // the place behind the last byte held
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint32_t lastStamp_;
  Search search_{};
  std::uint32_t base_ = 1;
  std::uint32_t next_base_ = 1;
};

}  // namespace sfx::tool::method11search
