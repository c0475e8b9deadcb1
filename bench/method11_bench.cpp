// Method 11: decoding the corpus through step with the driver's rooms and
// CRC, and packing it with our encoder. Each file is one member.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/crc16.h"
#include "corpus.h"
#include "decoders/method11_decoder.h"
#include "tool/encoders/method11_encoder.h"

namespace sfx::bench {
namespace {

// Packed once, and checked against the originals through both walks before
// any timing.
Packed packAndCheckBoth() {
  Packed packed = packAndCheck(tool::encodeMethod11, *method11::decoder(), "11");
  checkRoundTrip(packed, *method11::plainWalkDecoder(), "11 (plain walk)");
  return packed;
}

const Packed& packedCorpus() {
  static const Packed packed = packAndCheckBoth();
  return packed;
}

// The tree walked through the lookup table, the CRC eight bytes a step.
void Method11Decode(benchmark::State& state) { decodeBenchmark(state, *method11::decoder(), packedCorpus()); }
BENCHMARK(Method11Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The plain forms that these replace: the tree one bit a step, the CRC one
// byte a step.
void Method11DecodePlain(benchmark::State& state) {
  decodeBenchmark(state, *method11::plainWalkDecoder(), packedCorpus(), crc16UpdatePlain);
}
BENCHMARK(Method11DecodePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The driver's CRC-16 alone, over the corpus in 4096-byte pieces: the share
// of a decode that is not the decoder's; in either form.
void crcOnly(benchmark::State& state, CrcForm crc) {
  for (auto _ : state) {
    for (const CorpusFile& file : corpus()) {
      std::uint16_t value = 0;
      for (std::size_t at = 0; at < file.data.size(); at += kLargestOffer) {
        value = crc(value, std::min(kLargestOffer, file.data.size() - at), file.data.data() + at);
      }
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
}
void Crc16Only(benchmark::State& state) { crcOnly(state, crc16Update); }
BENCHMARK(Crc16Only)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void Crc16OnlyDriven(benchmark::State& state) { crcOnly(state, crc16Driven); }
BENCHMARK(Crc16OnlyDriven)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void Crc16OnlyPlain(benchmark::State& state) { crcOnly(state, crc16UpdatePlain); }
BENCHMARK(Crc16OnlyPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Method11Encode(benchmark::State& state) { encodeBenchmark(state, tool::encodeMethod11); }
BENCHMARK(Method11Encode)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace sfx::bench
