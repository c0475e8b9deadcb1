#include "control/crc16_folding.h"

#if defined(__x86_64__)
#define SFX_CRC16_X86 1
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#else
#define SFX_CRC16_X86 0
#endif

namespace sfx {
namespace {

#if SFX_CRC16_X86
// The CRC is the message, as a polynomial over GF(2), times x^16 modulo
// P = x^16 + x^15 + x^2 + 1, with the bits taken in the reflected order: the
// first byte's lowest bit is the highest power. Sixteen bytes loaded into a
// register are a polynomial R of degree below 128 in that order (bit j holds
// the power 127 - j), its low half H the upper powers: R = H x^64 + L. The
// next sixteen bytes N follow it, so together they are R x^128 + N, and
// R x^128 = H x^192 + L x^128 is congruent to H (x^192 mod P) + L (x^128 mod
// P), two products of 64 by 16 bits that fit beside N in 128. Folding piece
// after piece in, the register is congruent to everything before it; its
// sixteen bytes, then the bytes behind the last whole piece, through the
// table give the CRC. The running CRC enters as it does in the table form:
// XORed into the first two bytes.

// x^n mod P, reflected into 64 bits as the multiply takes its operands: the
// power d at bit 63 - d. A product of two such values lands one bit lower
// than the register's order reads it, that is times x; hence x^191 and x^127
// for the powers 192 and 128.
constexpr std::uint64_t reflectedPowerMod(unsigned n) {
  std::uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if ((r & 0x10000u) != 0) r ^= 0x18005u;
  }
  std::uint64_t k = 0;
  for (unsigned d = 0; d < 16; ++d) {
    if (((r >> d) & 1u) != 0) k |= std::uint64_t{1} << (63 - d);
  }
  return k;
}

// Folding over the next sixteen bytes, and over the next 64 (four pieces
// at once, each into the piece four on, so that four products are under way
// together).
constexpr std::uint64_t kFoldUpper = reflectedPowerMod(191);  // for H
constexpr std::uint64_t kFoldLower = reflectedPowerMod(127);  // for L
constexpr std::uint64_t kFourUpper = reflectedPowerMod(575);
constexpr std::uint64_t kFourLower = reflectedPowerMod(511);

// Optimised for speed even where the rest is built for size (GCC's
// attribute; clang has none).
#if defined(__clang__)
#define SFX_CRC16_FAST __attribute__((target("pclmul,sse2")))
#else
#define SFX_CRC16_FAST __attribute__((target("pclmul,sse2"), optimize("O2")))
#endif

// r, moved on by the distance of `k`'s powers, with `next` behind it.
SFX_CRC16_FAST inline __m128i fold(__m128i r, __m128i k, __m128i next) {
  const __m128i upper = _mm_clmulepi64_si128(r, k, 0x00);
  const __m128i lower = _mm_clmulepi64_si128(r, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(upper, lower), next);
}

// `count` of at least 32 bytes.
SFX_CRC16_FAST std::uint16_t foldPieces(const CrcSlices& t, std::uint16_t crc, std::size_t count,
                                         const std::uint8_t* bytes) {
  auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i one = _mm_set_epi64x(static_cast<long long>(kFoldLower), static_cast<long long>(kFoldUpper));
  __m128i r = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
  if (count >= 128) {
    const __m128i four = _mm_set_epi64x(static_cast<long long>(kFourLower), static_cast<long long>(kFourUpper));
    __m128i r1 = load(bytes + 16), r2 = load(bytes + 32), r3 = load(bytes + 48);
    bytes += 64;
    count -= 64;
    for (; count >= 64; count -= 64, bytes += 64) {
      r = fold(r, four, load(bytes));
      r1 = fold(r1, four, load(bytes + 16));
      r2 = fold(r2, four, load(bytes + 32));
      r3 = fold(r3, four, load(bytes + 48));
    }
    r = fold(fold(fold(r, one, r1), one, r2), one, r3);
  } else {
    bytes += 16;
    count -= 16;
  }
  for (; count >= 16; count -= 16, bytes += 16) r = fold(r, one, load(bytes));
  std::uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), r);
  return crc16Update(t, crc16Update(t, 0, sizeof folded, folded), count, bytes);
}

// Below this the slices are as quick.
constexpr std::size_t kFoldingFrom = 64;
#endif

}  // namespace

Crc16Form crc16FastestForm() {
#if SFX_CRC16_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return Crc16Form::Slices;
  return (c & (1u << 1)) != 0 ? Crc16Form::Folding : Crc16Form::Slices;
#else
  return Crc16Form::Slices;
#endif
}

std::uint16_t crc16UpdateIn(Crc16Form form, const CrcSlices& t, std::uint16_t crc, std::size_t count,
                            const std::uint8_t* bytes) {
#if SFX_CRC16_X86
  if (form == Crc16Form::Folding && count >= kFoldingFrom) return foldPieces(t, crc, count, bytes);
#else
  (void)form;
#endif
  return crc16Update(t, crc, count, bytes);
}

}  // namespace sfx
