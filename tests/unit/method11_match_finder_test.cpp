// Method 11's match search, the fast form against the plain one: the same
// matches at every position, member after member, as the chains wrap the
// window and the stamps run out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tool/encoders/method11_match_finder.h"

namespace sfx::tool::method11search {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::string name;
  Bytes data;
};

// Members that make long chains and long matches, that reach into the
// spaces in front, that end within the last bytes read eight at a time, and
// one that the search holds a part at a time.
std::vector<Sample> samples() {
  std::mt19937 rng(1414);
  std::vector<Sample> s;
  for (std::size_t n = 0; n < 12; ++n) {
    Bytes tiny(n);
    for (auto& b : tiny) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? ' ' : 'a' + rng() % 2);
    s.push_back({"tiny " + std::to_string(n), tiny});
  }
  {
    const char* words[] = {"alpha ", "beta ", "gamma\r\n", "delta ", "    ", "zeta "};
    Bytes text;
    while (text.size() < 30000) {
      for (char c : std::string(words[rng() % 6])) text.push_back(static_cast<std::uint8_t>(c));
    }
    s.push_back({"words", text});
    // Longer than the buffer the search holds of a member at a time.
    Bytes longer;
    while (longer.size() < 150000) {
      for (char c : std::string(words[rng() % 6])) longer.push_back(static_cast<std::uint8_t>(rng() % 50 == 0 ? rng() : c));
    }
    s.push_back({"long words", longer});
  }
  s.push_back({"spaces", Bytes(9000, ' ')});
  s.push_back({"run", Bytes(20000, 0x90)});
  {
    // Many positions with the same four bytes, but the bytes behind them
    // differ: chains longer than the window, matches of every length.
    Bytes mixed;
    for (int i = 0; i < 40000; ++i) mixed.push_back(static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() % 4 : 1));
    s.push_back({"few values", mixed});
  }
  {
    Bytes block(2500);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng() % 16);
    Bytes repeated;
    for (int i = 0; i < 8; ++i) repeated.insert(repeated.end(), block.begin(), block.end());
    repeated[7000] ^= 1;
    s.push_back({"repeats", repeated});
  }
  {
    // Random bytes, but for copies of eight bytes from just beyond the
    // window and from its far end.
    Bytes random(14000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    for (const std::size_t at : {8300, 9100, 12000}) {
      std::copy_n(random.begin() + static_cast<std::ptrdiff_t>(at - kWindow - 1), 8, random.begin() + static_cast<std::ptrdiff_t>(at));
      std::copy_n(random.begin() + static_cast<std::ptrdiff_t>(at + 40 - kWindow), 8, random.begin() + static_cast<std::ptrdiff_t>(at + 40));
    }
    s.push_back({"random", random});
  }
  {
    // The same four bytes every 50 positions, then bytes of their own:
    // chains that reach past the window within the deepest search.
    Bytes sparse(30000);
    for (auto& b : sparse) b = static_cast<std::uint8_t>(rng());
    for (std::size_t at = 0; at + 8 < sparse.size(); at += 50) std::copy_n("WXYZ", 4, sparse.begin() + static_cast<std::ptrdiff_t>(at));
    s.push_back({"sparse", sparse});
  }
  return s;
}

TEST(Method11MatchFinder, FastFormFindsWhatThePlainFormFinds) {
  const std::vector<Sample> members = samples();
  // The stamps run out every few members under the small limit (which the
  // largest member fits under); never under the usual one.
  for (const std::uint32_t lastStamp : {MatchFinder::kLastStamp, std::uint32_t{400000}}) {
    for (const Search search : {Search{48, 8}, Search{256, 256}, Search{4, 1}}) {
      MatchFinder fast(lastStamp);
      MatchFinder plain(lastStamp);
      std::mt19937 rng(7);
      // Each member twice, as the encoder's passes search it again.
      for (int round = 0; round < 2; ++round) {
        for (const Sample& m : members) {
          fast.start(m.data.data(), m.data.size(), search);
          plain.start(m.data.data(), m.data.size(), search);
          std::vector<std::uint32_t> a(256), b(256);
          for (std::size_t i = 0; i + kMinMatch <= m.data.size(); ++i) {
            // Some positions only enter the chains, as inside a long repeat.
            if (rng() % 8 == 0) {
              fast.insertAt(i);
              plain.insertAt(i);
              continue;
            }
            // The fast walk's chains go back without a check of their own.
            if (i % 61 == 0) {
              ASSERT_TRUE(fast.linksGoBackFrom(i)) << m.name << " at " << i;
            }
            const unsigned longest = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, m.data.size() - i));
            const unsigned n = fast.findAndInsert(i, longest, a.data());
            const unsigned p = plain.findAndInsertPlain(i, longest, b.data());
            ASSERT_EQ(std::vector<std::uint32_t>(a.begin(), a.begin() + n), std::vector<std::uint32_t>(b.begin(), b.begin() + p))
                << m.name << " at " << i << ", depth " << search.chainDepth << ", last stamp " << lastStamp;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace sfx::tool::method11search
