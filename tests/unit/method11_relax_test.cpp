// Method 11's parse step, four lengths at a time and eight (where the
// processor has AVX2), against the plain form a length at a time: the same
// prices and tokens for every range of lengths, whatever the prices that
// stand, and nothing changed past the range.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tool/encoders/method11_relax.h"

namespace sfx::tool::method11parse {
namespace {

using Relax = void (*)(std::uint32_t*, std::uint32_t*, const std::uint32_t*, std::uint32_t, unsigned, unsigned,
                      unsigned);

void expectPlainResults(Relax relax) {
  constexpr std::uint32_t kInfinite = 1u << 30;
  constexpr unsigned kLengths = 256 + kRelaxOverrun;
  std::uint32_t x = 7;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  std::vector<std::uint32_t> cost(kLengths, kInfinite);
  for (unsigned round = 0; round < 3000; ++round) {
    // Costs of every kind, some lengths not allowed; prices that stand
    // below, above and at what the match offers, and unreached ones.
    for (unsigned l = 3; l < 256; ++l) cost[l] = next() % 8 == 0 ? kInfinite : 16 + next() % 400;
    std::vector<std::uint32_t> price(kLengths), from(kLengths);
    for (unsigned l = 0; l < kLengths; ++l) {
      price[l] = next() % 5 == 0 ? kInfinite : next() % 900;
      from[l] = next();
    }
    const std::uint32_t base = next() % 500;
    const unsigned lo = 1 + next() % 255;
    const unsigned hi = lo + next() % (256 - lo);  // up to 255
    const unsigned distance = 1 + next() % 8192;
    std::vector<std::uint32_t> fastPrice = price, fastFrom = from;
    relaxLengthsPlain(price.data(), from.data(), cost.data(), base, lo, hi, distance);
    relax(fastPrice.data(), fastFrom.data(), cost.data(), base, lo, hi, distance);
    ASSERT_EQ(fastPrice, price) << "round " << round << ", lengths " << lo << " to " << hi;
    ASSERT_EQ(fastFrom, from) << "round " << round << ", lengths " << lo << " to " << hi;
  }
}

TEST(Method11Relax, FourLanesMatchThePlainForm) { expectPlainResults(relaxLengths); }

TEST(Method11Relax, EightLanesMatchThePlainForm) {
#if SFX_RELAX_AVX2
  if (!relaxHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  expectPlainResults(relaxLengthsAvx2);
#else
  GTEST_SKIP() << "built without the AVX2 form";
#endif
}

}  // namespace
}  // namespace sfx::tool::method11parse
