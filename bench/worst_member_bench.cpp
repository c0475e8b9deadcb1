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

// How a member's stream ended in the driver's loop.
struct Expanded {
  std::uint64_t produced = 0;
  std::uint64_t consumed = 0;
  bool stopped = false;  // given up, or stopped past the most a member holds
};

// The member stream driver's loop (control/stream_member.cpp): chunks of
// 65,024 bytes, the output buffer written whenever 500 bytes or fewer are
// free, 4096 bytes of room a call, the CRC over each call's output, and its
// stops: a call that neither consumes nor writes gives the stream up, and
// output past the most a member holds stops it.
Expanded expand(const MethodDecoder& decoder, const Bytes& packed, std::uint8_t* work, std::uint8_t* output) {
  Expanded e;
  std::uint16_t crc = 0;
  decoder.begin(work);
  std::size_t pending = 0, read = 0;
  for (;;) {
    const std::size_t chunk = std::min(kInputBufferSize, packed.size() - read);
    const std::uint8_t* input = packed.data() + read;
    read += chunk;
    const std::uint8_t last = chunk == 0 || read == packed.size() ? 1 : 0;
    std::size_t left = chunk, position = 0;
    for (;;) {
      std::size_t free = kOutputBufferSize - pending;
      if (free <= kFlushThreshold) {
        benchmark::DoNotOptimize(output);
        pending = 0;
        free = kOutputBufferSize;
      }
      std::uint16_t consumed = static_cast<std::uint16_t>(left);
      std::uint16_t produced = static_cast<std::uint16_t>(std::min(free, kLargestOffer));
      const std::uint8_t finished = decoder.step(input + position, &consumed, output + pending, &produced, work, last);
      crc = crc16Update(crc, produced, output + pending);
      pending += produced;
      position += consumed;
      e.consumed += consumed;
      e.produced += produced;
      benchmark::DoNotOptimize(crc);
      if (finished == 1) return e;
      if ((consumed == 0 && produced == 0) || e.produced > kMaxUnpackedSize) {
        e.stopped = true;
        return e;
      }
      left -= consumed;
      if (left == 0) break;
    }
  }
}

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
  Expanded e;
  for (auto _ : state) e = expand(decoder, packed, work.data(), output.data());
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
