#include "archive/sha256.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define SFX_SHA256_X86 1
#endif

namespace sfx {

namespace {

// The constants are the first 32 bits of the fractional parts of square
// roots (the initial chaining value) and cube roots (the round constants)
// of the first primes. They are worked out here from that definition, with
// exact integer roots: frac(root(p)) * 2^32 is root(p * 2^64) or
// root(p * 2^96), whole, modulo 2^32.
using Wide = unsigned __int128;

constexpr std::array<std::uint32_t, 64> firstPrimes() {
  std::array<std::uint32_t, 64> primes{};
  std::size_t found = 0;
  for (std::uint32_t n = 2; found < primes.size(); ++n) {
    bool prime = true;
    for (std::uint32_t d = 2; d * d <= n; ++d) prime = prime && n % d != 0;
    if (prime) primes[found++] = n;
  }
  return primes;
}

// The largest x with x^power <= value, for roots below 2^40.
constexpr std::uint64_t integerRoot(Wide value, int power) {
  std::uint64_t low = 0, high = std::uint64_t{1} << 40;
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    Wide raised = 1;
    for (int i = 0; i < power; ++i) raised *= middle;
    if (raised <= value) low = middle; else high = middle;
  }
  return low;
}

template <std::size_t N>
constexpr std::array<std::uint32_t, N> rootFractions(int power) {
  const std::array<std::uint32_t, 64> primes = firstPrimes();
  std::array<std::uint32_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const Wide scaled = static_cast<Wide>(primes[i]) << (32 * power);
    out[i] = static_cast<std::uint32_t>(integerRoot(scaled, power));
  }
  return out;
}

constexpr std::array<std::uint32_t, 8> kInitial = rootFractions<8>(2);
constexpr std::array<std::uint32_t, 64> kRound = rootFractions<64>(3);
static_assert(kInitial[0] == 0x6A09E667u && kInitial[7] == 0x5BE0CD19u);
static_assert(kRound[0] == 0x428A2F98u && kRound[63] == 0xC67178F2u);

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t loadBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// One 64-byte block into the chaining value.
void compress(std::uint32_t state[8], const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = loadBe32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#if SFX_SHA256_X86
// `count` 64-byte blocks into the chaining value with the SHA instructions
// (four rounds per pair of sha256rnds2, the schedule by sha256msg1/msg2).
// The state is held as the instructions want it, ABEF and CDGH. Optimised
// for speed even where the rest is built for size (GCC's attribute; clang
// has none): there GCC would call the intrinsics rather than inline them.
#if defined(__clang__)
#define SFX_SHA256_FAST __attribute__((target("sha,ssse3,sse4.1")))
#else
#define SFX_SHA256_FAST __attribute__((target("sha,ssse3,sse4.1"), optimize("O2")))
#endif
SFX_SHA256_FAST void compressWithInstructions(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += kSha256BlockBytes) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
    for (int i = 0; i < 16; ++i) {
      __m128i& m = w[i & 3];
      if (i < 4) {
        m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
      } else {
        // Words 4i..4i+3 from the sixteen before them.
        const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(m, w[(i + 1) & 3]),
                                          _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
        m = _mm_sha256msg2_epu32(sum, w[(i + 3) & 3]);
      }
      __m128i k = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound.data() + 4 * i)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      k = _mm_shuffle_epi32(k, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

// `count` 64-byte blocks into the chaining value, in the record's form.
void compressBlocks(Sha256& sha, const std::uint8_t* blocks, std::size_t count) {
#if SFX_SHA256_X86
  if (sha.instructions) {
    compressWithInstructions(sha.state, blocks, count);
    return;
  }
#endif
  for (; count > 0; --count, blocks += kSha256BlockBytes) compress(sha.state, blocks);
}

}  // namespace

Sha256Form sha256FastestForm() {
#if SFX_SHA256_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return Sha256Form::Plain;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return Sha256Form::Plain;
  return ssse3 && sse41 && (b & (1u << 29)) != 0 ? Sha256Form::Instructions : Sha256Form::Plain;
#else
  return Sha256Form::Plain;
#endif
}

void sha256Init(Sha256& sha, Sha256Form form) {
  for (int i = 0; i < 8; ++i) sha.state[i] = kInitial[i];
  sha.length = 0;
  sha.held = 0;
  sha.instructions = form == Sha256Form::Instructions;
}

void sha256Update(Sha256& sha, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  sha.length += count;
  if (sha.held > 0) {
    const std::size_t take = count < kSha256BlockBytes - sha.held ? count : kSha256BlockBytes - sha.held;
    std::memcpy(sha.block + sha.held, bytes, take);
    sha.held += static_cast<std::uint32_t>(take);
    bytes += take;
    count -= take;
    if (sha.held < kSha256BlockBytes) return;
    compressBlocks(sha, sha.block, 1);
    sha.held = 0;
  }
  const std::size_t whole = count / kSha256BlockBytes;
  compressBlocks(sha, bytes, whole);
  bytes += whole * kSha256BlockBytes;
  count -= whole * kSha256BlockBytes;
  if (count > 0) std::memcpy(sha.block, bytes, count);
  sha.held = static_cast<std::uint32_t>(count);
}

void sha256Final(Sha256& sha, std::uint8_t digest[kSha256Bytes]) {
  const std::uint64_t bits = sha.length * 8;
  // A 1 bit, zeros up to 8 bytes short of a block's end, the length in bits.
  sha.block[sha.held++] = 0x80;
  if (sha.held > kSha256BlockBytes - 8) {
    std::memset(sha.block + sha.held, 0, kSha256BlockBytes - sha.held);
    compressBlocks(sha, sha.block, 1);
    sha.held = 0;
  }
  std::memset(sha.block + sha.held, 0, kSha256BlockBytes - 8 - sha.held);
  for (int i = 0; i < 8; ++i) sha.block[kSha256BlockBytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compressBlocks(sha, sha.block, 1);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(sha.state[i] >> (24 - 8 * j));
  }
}

void sha256(const std::uint8_t* bytes, std::size_t count, std::uint8_t digest[kSha256Bytes], Sha256Form form) {
  Sha256 sha;
  sha256Init(sha, form);
  sha256Update(sha, bytes, count);
  sha256Final(sha, digest);
}

}  // namespace sfx
