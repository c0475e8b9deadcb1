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

// Packed once, and checked against the originals before any timing.
const Packed& packedCorpus() {
  static const Packed packed = packAndCheck(tool::encodeMethod11, *method11::decoder(), "11");
  return packed;
}

void Method11Decode(benchmark::State& state) { decodeBenchmark(state, *method11::decoder(), packedCorpus()); }
BENCHMARK(Method11Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The driver's byte-by-byte CRC-16 alone, over the corpus in 4096-byte
// pieces: the share of Method11Decode that is not the decoder's.
void Crc16Only(benchmark::State& state) {
  for (auto _ : state) {
    for (const CorpusFile& file : corpus()) {
      std::uint16_t crc = 0;
      for (std::size_t at = 0; at < file.data.size(); at += kLargestOffer) {
        crc = crc16Update(crc, std::min(kLargestOffer, file.data.size() - at), file.data.data() + at);
      }
      benchmark::DoNotOptimize(crc);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
}
BENCHMARK(Crc16Only)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Method11Encode(benchmark::State& state) { encodeBenchmark(state, tool::encodeMethod11); }
BENCHMARK(Method11Encode)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace sfx::bench
