// The longest a single member can take: for each method, members built to
// make the decoder work hardest within what the driver lets a member do
// (30,081,023 bytes of output; for method 10, 60,169,982 bytes staged), each
// expanded through the driver's loop, stops included, and timed whole.
// Each is set beside the goal of half a second plus 20 ns per packed byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive/layout.h"
#include "control/crc16.h"
#include "corpus.h"
#include "decoders/method10_decoder.h"
#include "decoders/method11_decoder.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"
#include "unit/method11_test_helpers.h"

namespace sfx::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeated(std::initializer_list<std::uint8_t> unit, std::size_t size) {
  Bytes v(size);
  const std::vector<std::uint8_t> u(unit);
  for (std::size_t i = 0; i < size; ++i) v[i] = u[i % u.size()];
  return v;
}

Bytes pseudoRandom(std::size_t size) {
  Bytes v(size);
  std::uint64_t x = 88172645463325252ull;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<std::uint8_t>(x >> 32);
  }
  return v;
}

// Method 10, staged as run-length pairs 90h 01h (a marker whose count
// repeats nothing) past the staged bound: the longest strings the dictionary
// makes, each writing nothing, until the decoder gives the member up.
Bytes m10RunPairs() {
  Bytes staged = repeated({0x90, 0x01}, 62000000);
  return tool::encodeMethod10Staged(staged.data(), staged.size());
}
// Method 10, run pairs that break off at every third byte: a byte written
// for every two pairs, so that the strings and the run pairs never line up
// (the pairs four at a time find few), until the staged bound.
Bytes m10BrokenPairs() {
  Bytes staged = repeated({0x90, 0x01, 0x90, 0x01, 'A'}, 62000000);
  return tool::encodeMethod10Staged(staged.data(), staged.size());
}
// Method 10, the most output, in the longest strings: "ab" over and over
// (no runs for the run-length stage to fold).
Bytes m10TwoBytes() {
  const Bytes data = repeated({'a', 'b'}, kMaxUnpackedSize);
  return tool::encodeMethod10(data.data(), data.size());
}
// Method 10, the most output and the most staged: every other byte a lone
// 90h, staged as 90h 00h.
Bytes m10LoneMarkers() {
  const Bytes data = repeated({0x90, 'A'}, kMaxUnpackedSize);
  return tool::encodeMethod10(data.data(), data.size());
}
// Method 10, the most codes: random bytes, strings of a byte or two, the
// dictionary full and replaced entry by entry through the scan.
Bytes m10Random() {
  const Bytes data = pseudoRandom(kMaxUnpackedSize);
  return tool::encodeMethod10(data.data(), data.size());
}
// Method 11, the most output in the longest matches.
Bytes m11Zeros() {
  const Bytes data(kMaxUnpackedSize, 0);
  return tool::encodeMethod11(data.data(), data.size());
}
// Method 11, the most literals.
Bytes m11Random() {
  const Bytes data = pseudoRandom(kMaxUnpackedSize);
  return tool::encodeMethod11(data.data(), data.size());
}
// Method 11, the most matches: every item a match of 3, the shortest, at a
// distance that walks the whole window.
Bytes m11ShortMatches() {
  std::vector<unsigned> symbols;
  for (unsigned s = 0; s < 256; ++s) symbols.push_back(s);
  symbols.push_back(method11::kEndSymbol);
  symbols.push_back(3 + 254);
  method11::testing::StreamBuilder b(symbols);
  for (int i = 0; i < 64; ++i) b.literal(static_cast<std::uint8_t>(i * 37));
  unsigned distance = 1;
  while (b.produced() + 3 <= kMaxUnpackedSize) {
    const unsigned reach = b.produced() < 4036 ? 64u : 8192u;
    distance = distance % reach + 1;
    b.match(3, std::min<unsigned>(distance * 61 % reach + 1, static_cast<unsigned>(b.produced())));
  }
  b.end();
  return b.bytes();
}
// Method 11, the longest codes: a tree of all 315 symbols shaped as a comb,
// so that the code of literal 00h is 314 bits, and only that literal.
// Time per packed byte is what counts here (the member may be as large as
// 30 million of them, over a gigabyte): 1,000,000 of them are timed.
Bytes m11DeepCodes() {
  std::vector<unsigned> symbols;
  for (unsigned s = 0; s < 315; ++s) symbols.push_back(s);
  method11::testing::StreamBuilder b(symbols, 0, true);
  for (int i = 0; i < 1000000; ++i) b.literal(0);
  b.end();
  return b.bytes();
}

void worstMember(benchmark::State& state, const MethodDecoder& decoder, Bytes (*make)()) {
  const Bytes packed = make();
  std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
  StreamResult e;
  for (auto _ : state) {
    e = streamThroughStep(decoder, packed, work.data(), output.data());
    benchmark::DoNotOptimize(e.crc);
  }
  state.counters["packed"] = static_cast<double>(packed.size());
  state.counters["out"] = static_cast<double>(e.produced);
  state.counters["stopped"] = e.stopped ? 1 : 0;
  // The goal for this member, in milliseconds.
  state.counters["goal_ms"] = 500.0 + 20e-6 * static_cast<double>(packed.size());
}

#define SFX_WORST(name, decoder, make)                                                          \
  BENCHMARK_CAPTURE(worstMember, name, *decoder, make)                                          \
      ->Unit(benchmark::kMillisecond)                                                           \
      ->Iterations(1)                                                                           \
      ->Repetitions(3)                                                                          \
      ->ReportAggregatesOnly(true)

SFX_WORST(m10_run_pairs, method10::decoder(), m10RunPairs);
SFX_WORST(m10_broken_pairs, method10::decoder(), m10BrokenPairs);
SFX_WORST(m10_two_bytes, method10::decoder(), m10TwoBytes);
SFX_WORST(m10_lone_markers, method10::decoder(), m10LoneMarkers);
SFX_WORST(m10_random, method10::decoder(), m10Random);
SFX_WORST(m11_zeros, method11::decoder(), m11Zeros);
SFX_WORST(m11_random, method11::decoder(), m11Random);
SFX_WORST(m11_short_matches, method11::decoder(), m11ShortMatches);
SFX_WORST(m11_deep_codes, method11::decoder(), m11DeepCodes);

}  // namespace
}  // namespace sfx::bench
