// Method 10: decoding the corpus through step with the driver's rooms and
// CRC, with either form of the replacement scan, and packing it with our
// encoder. Each file is one member.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/crc16.h"
#include "corpus.h"
#include "decoders/method10_decoder.h"
#include "tool/encoders/method10_encoder.h"

namespace sfx::bench {
namespace {

// Packed once, and checked against the originals through both decoders
// before any timing.
Packed packAndCheckBoth() {
  Packed packed = packAndCheck(tool::encodeMethod10, *method10::decoder(), "10");
  checkRoundTrip(packed, *method10::plainScanDecoder(), "10 (plain scan)");
  return packed;
}

const Packed& packedCorpus() {
  static const Packed packed = packAndCheckBoth();
  return packed;
}

void Method10Decode(benchmark::State& state) { decodeBenchmark(state, *method10::decoder(), packedCorpus()); }
BENCHMARK(Method10Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with the replacement scan one counter at a time: the plain form
// beside which the scan's eight-counter steps have to earn their place.
void Method10DecodePlainScan(benchmark::State& state) {
  decodeBenchmark(state, *method10::plainScanDecoder(), packedCorpus());
}
BENCHMARK(Method10DecodePlainScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every plain form: the scan one counter, the CRC one byte at a time.
void Method10DecodePlain(benchmark::State& state) {
  decodeBenchmark(state, *method10::plainScanDecoder(), packedCorpus(), crc16UpdatePlain);
}
BENCHMARK(Method10DecodePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Method10Encode(benchmark::State& state) { encodeBenchmark(state, tool::encodeMethod10); }
BENCHMARK(Method10Encode)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace sfx::bench
