// The inner step of method 11's minimum-cost parse: a match offered at every
// length from `lo` to `hi`. Two forms that give the same prices and tokens:
// four lengths a step in SSE2 where the processor has it, and the plain one,
// a length a step, that the tests hold it against.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sfx::tool::method11parse {

// Lengths the fast form may read and write past `hi`: the cost table and
// both arrays must have room for them (the costs there are no cheaper than
// anything, and what stands at those prices is written back unchanged).
inline constexpr unsigned kRelaxOverrun = 3;

// Offers a match of every length l from `lo` to `hi` (lo >= 1) at
// `distance`: its cost is `base` + lengthCost[l], and where that is below
// price[l], price[l] takes it and from[l] becomes l << 16 | distance. Every
// price and cost is below 2^30 (the parse's infinity), so their sums fit.
inline void relaxLengthsPlain(std::uint32_t* price, std::uint32_t* from, const std::uint32_t* lengthCost,
                              std::uint32_t base, unsigned lo, unsigned hi, unsigned distance) {
  for (unsigned l = lo; l <= hi; ++l) {
    const std::uint32_t cost = base + lengthCost[l];
    if (cost < price[l]) {
      price[l] = cost;
      from[l] = l << 16 | distance;
    }
  }
}

inline void relaxLengths(std::uint32_t* price, std::uint32_t* from, const std::uint32_t* lengthCost,
                         std::uint32_t base, unsigned lo, unsigned hi, unsigned distance) {
#if defined(__SSE2__)
  // Four lengths a step; the lanes past `hi` keep what they hold. Signed
  // compares are exact, every value being below 2^31.
  auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto store = [](std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  auto pick = [](__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  };
  const __m128i baseV = _mm_set1_epi32(static_cast<int>(base));
  const __m128i hiV = _mm_set1_epi32(static_cast<int>(hi));
  const __m128i distanceV = _mm_set1_epi32(static_cast<int>(distance));
  const __m128i step = _mm_set1_epi32(4);
  const int first = static_cast<int>(lo);
  __m128i lengths = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  for (unsigned l = lo; l <= hi; l += 4) {
    const __m128i cost = _mm_add_epi32(baseV, load(lengthCost + l));
    const __m128i old = load(price + l);
    const __m128i better = _mm_andnot_si128(_mm_cmpgt_epi32(lengths, hiV), _mm_cmpgt_epi32(old, cost));
    store(price + l, pick(better, cost, old));
    store(from + l, pick(better, _mm_or_si128(_mm_slli_epi32(lengths, 16), distanceV), load(from + l)));
    lengths = _mm_add_epi32(lengths, step);
  }
#else
  relaxLengthsPlain(price, from, lengthCost, base, lo, hi, distance);
#endif
}

}  // namespace sfx::tool::method11parse
