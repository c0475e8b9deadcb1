// Method 10: decoding the corpus through step with the driver's rooms and
// CRC, and packing it with our encoder. Each file is one member.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/crc16.h"
#include "corpus.h"
#include "decoders/method10_decoder.h"
#include "tool/encoders/method10_encoder.h"

namespace sfx::bench {
namespace {

using Packed = std::vector<std::vector<std::uint8_t>>;

Packed packCorpus() {
  Packed packed;
  for (const CorpusFile& file : corpus()) {
    packed.push_back(tool::encodeMethod10(file.data.data(), file.data.size()));
  }
  return packed;
}

// Packed once, and checked against the originals before any timing.
const Packed& packedCorpus() {
  static const Packed packed = [] {
    Packed p = packCorpus();
    std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const auto& data = corpus()[i].data;
      const StreamResult r = streamThroughStep(*method10::decoder(), p[i], work.data(), output.data());
      if (r.produced != data.size() || r.crc != crc16Update(0, data.size(), data.data())) {
        std::fprintf(stderr, "method 10 round trip failed on %s\n", corpus()[i].name.c_str());
        std::abort();
      }
    }
    return p;
  }();
  return packed;
}

double totalSize(const Packed& packed) {
  double total = 0;
  for (const auto& p : packed) total += static_cast<double>(p.size());
  return total;
}

void Method10Decode(benchmark::State& state) {
  const Packed& packed = packedCorpus();
  std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
  for (auto _ : state) {
    for (const auto& member : packed) {
      const StreamResult r = streamThroughStep(*method10::decoder(), member, work.data(), output.data());
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = totalSize(packed);
}
BENCHMARK(Method10Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Method10Encode(benchmark::State& state) {
  double packedBytes = 0;
  for (auto _ : state) packedBytes = totalSize(packCorpus());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = packedBytes;
}
BENCHMARK(Method10Encode)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace sfx::bench
