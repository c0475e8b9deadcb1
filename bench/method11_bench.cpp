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

using Packed = std::vector<std::vector<std::uint8_t>>;

Packed packCorpus() {
  Packed packed;
  for (const CorpusFile& file : corpus()) packed.push_back(tool::encodeMethod11(file.data.data(), file.data.size()));
  return packed;
}

// Packed once, and checked against the originals before any timing.
const Packed& packedCorpus() {
  static const Packed packed = [] {
    Packed p = packCorpus();
    std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const auto& data = corpus()[i].data;
      const StreamResult r = streamThroughStep(*method11::decoder(), p[i], work.data(), output.data());
      if (r.produced != data.size() || r.crc != crc16Update(0, data.size(), data.data())) {
        std::fprintf(stderr, "method 11 round trip failed on %s\n", corpus()[i].name.c_str());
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

void Method11Decode(benchmark::State& state) {
  const Packed& packed = packedCorpus();
  std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
  for (auto _ : state) {
    for (const auto& member : packed) {
      const StreamResult r = streamThroughStep(*method11::decoder(), member, work.data(), output.data());
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = totalSize(packed);
}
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

void Method11Encode(benchmark::State& state) {
  double packedBytes = 0;
  for (auto _ : state) packedBytes = totalSize(packCorpus());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = packedBytes;
}
BENCHMARK(Method11Encode)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace sfx::bench
