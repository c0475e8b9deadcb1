// The inner step of method 11's minimum-cost parse: a match offered at every
// length from `lo` to `hi`. Three forms that give the same prices and tokens:
// eight lengths a step in AVX2 where the processor has it (asked at run
// time: relaxHasAvx2), four a step in SSE2 where the build has it, and the
// plain one, a length a step, that the tests hold the other two against.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Not for Windows: GCC there does not align the stack to the 32 bytes that
// an AVX2 value it keeps on the stack needs (as it may in any build, and
// does in one without optimisation), and the move would fault.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <cpuid.h>
#include <immintrin.h>
#define SFX_RELAX_AVX2 1
// Both GCC and clang take the target attribute: the function is built for
// AVX2 whatever the rest of the build assumes.
#define SFX_RELAX_AVX2_TARGET __attribute__((target("avx2")))
#endif

namespace sfx::tool::method11parse {

// Lengths the fast forms may read and write past `hi` (the widest's lanes
// less one): the cost table and both arrays must have room for them (the
// costs there are no cheaper than anything, and what stands at those prices
// is written back unchanged).
inline constexpr unsigned kRelaxOverrun = 7;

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
  // Four lengths a step. The token of a lane (its length << 16 | distance)
  // tells its length too: a lane whose token is above that of `hi` lies
  // past it, and its cost is made 2^31 - 1, above every price, so that it
  // keeps what it holds. Signed compares are exact, every value being below
  // 2^31.
  auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto store = [](std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  auto pick = [](__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  };
  const __m128i baseV = _mm_set1_epi32(static_cast<int>(base));
  const __m128i lastToken = _mm_set1_epi32(static_cast<int>(hi << 16 | distance));
  const __m128i step = _mm_set1_epi32(4 << 16);
  __m128i tokens = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(lo << 16 | distance)),
                                 _mm_setr_epi32(0, 1 << 16, 2 << 16, 3 << 16));
  for (unsigned l = lo; l <= hi; l += 4) {
    const __m128i past = _mm_srli_epi32(_mm_cmpgt_epi32(tokens, lastToken), 1);
    const __m128i cost = _mm_or_si128(_mm_add_epi32(baseV, load(lengthCost + l)), past);
    const __m128i old = load(price + l);
    const __m128i better = _mm_cmpgt_epi32(old, cost);
    store(price + l, pick(better, cost, old));
    store(from + l, pick(better, tokens, load(from + l)));
    tokens = _mm_add_epi32(tokens, step);
  }
#else
  relaxLengthsPlain(price, from, lengthCost, base, lo, hi, distance);
#endif
}

#if SFX_RELAX_AVX2
// True where the processor has AVX2 and the system keeps the vector
// registers' upper halves (XCR0 bits 1 and 2) across task switches. Asking
// takes processor queries that cost microseconds under a hypervisor: an
// encoder asks once and keeps the answer.
__attribute__((target("xsave"))) inline bool relaxHasAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool xsaveOn = (c & (1u << 27)) != 0, avx = (c & (1u << 28)) != 0;
  if (!xsaveOn || !avx || (_xgetbv(0) & 6) != 6) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & (1u << 5)) != 0;
}

SFX_RELAX_AVX2_TARGET inline __m256i loadEight(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
SFX_RELAX_AVX2_TARGET inline void storeEight(std::uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight lengths a step. The token of a lane (its length << 16 | distance)
// tells its length too: a lane whose token is above that of `hi` lies past
// it, and its cost is made all ones, which no price is above. The new price
// is then the lesser of the two in every lane (unsigned), and where it is
// not the old one the lane takes the token. Signed compares of the tokens
// are exact, every value being below 2^31. Only for a processor where
// relaxHasAvx2() holds.
SFX_RELAX_AVX2_TARGET inline void relaxLengthsAvx2(std::uint32_t* price, std::uint32_t* from,
                                                   const std::uint32_t* lengthCost, std::uint32_t base, unsigned lo,
                                                   unsigned hi, unsigned distance) {
  const __m256i baseV = _mm256_set1_epi32(static_cast<int>(base));
  const __m256i lastToken = _mm256_set1_epi32(static_cast<int>(hi << 16 | distance));
  const __m256i step = _mm256_set1_epi32(8 << 16);
  __m256i tokens = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(lo << 16 | distance)),
                                    _mm256_setr_epi32(0, 1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16, 7 << 16));
  for (unsigned l = lo; l <= hi; l += 8) {
    const __m256i past = _mm256_cmpgt_epi32(tokens, lastToken);
    const __m256i cost = _mm256_or_si256(_mm256_add_epi32(baseV, loadEight(lengthCost + l)), past);
    const __m256i old = loadEight(price + l);
    const __m256i lower = _mm256_min_epu32(old, cost);
    storeEight(price + l, lower);
    storeEight(from + l, _mm256_blendv_epi8(tokens, loadEight(from + l), _mm256_cmpeq_epi32(lower, old)));
    tokens = _mm256_add_epi32(tokens, step);
  }
}
#endif

}  // namespace sfx::tool::method11parse
