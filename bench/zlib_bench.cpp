// The yardstick: zlib inflating the same corpus, file by file, into
// 4096-byte output pieces, packed at level 6 and at level 9.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/crc16.h"
#include "corpus.h"
#include "zlib_pieces.h"

namespace sfx::bench {
namespace {

Packed deflateCorpus(int level) {
  Packed packed;
  for (const CorpusFile& file : corpus()) packed.push_back(deflateFile(file, level));
  return packed;
}

void inflateBenchmark(benchmark::State& state, const Packed& packed, bool withCrc) {
  z_stream z{};
  inflateInit(&z);
  std::vector<std::uint8_t> output(kOutputBufferSize);
  for (auto _ : state) {
    for (const auto& member : packed) benchmark::DoNotOptimize(inflateInPieces(z, member, output.data(), withCrc));
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = totalSize(packed);
}

// Packed once per level.
const Packed& level6() {
  static const Packed packed = deflateCorpus(6);
  return packed;
}
const Packed& level9() {
  static const Packed packed = deflateCorpus(9);
  return packed;
}

void ZlibInflate6(benchmark::State& state) { inflateBenchmark(state, level6(), false); }
BENCHMARK(ZlibInflate6)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ZlibInflate9(benchmark::State& state) { inflateBenchmark(state, level9(), false); }
BENCHMARK(ZlibInflate9)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The yardstick with the driver's own work added: the same inflate with the
// same byte-by-byte CRC-16 over every piece.
void ZlibInflate6WithCrc(benchmark::State& state) { inflateBenchmark(state, level6(), true); }
BENCHMARK(ZlibInflate6WithCrc)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace sfx::bench
