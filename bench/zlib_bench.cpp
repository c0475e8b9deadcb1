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

namespace sfx::bench {
namespace {

Packed deflateCorpus(int level) {
  Packed packed;
  for (const CorpusFile& file : corpus()) {
    uLongf size = compressBound(static_cast<uLong>(file.data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, file.data.data(), static_cast<uLong>(file.data.size()), level) != Z_OK) {
      std::fprintf(stderr, "deflate failed on %s\n", file.name.c_str());
      std::abort();
    }
    out.resize(size);
    packed.push_back(std::move(out));
  }
  return packed;
}

// Inflates one member; each call of inflate gets 4096 bytes of room. With
// `withCrc`, the driver's byte-by-byte CRC-16 runs over every piece, as it
// does for a member of any method.
StreamResult inflateInPieces(z_stream& z, const std::vector<std::uint8_t>& member, std::uint8_t* output,
                             bool withCrc) {
  inflateReset(&z);
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  StreamResult result;
  std::size_t pending = 0;
  for (;;) {
    if (kOutputBufferSize - pending <= kFlushThreshold) pending = 0;
    z.next_out = output + pending;
    const std::size_t room = std::min(kLargestOffer, kOutputBufferSize - pending);
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = room - z.avail_out;
    if (withCrc) result.crc = crc16Update(result.crc, got, output + pending);
    pending += got;
    result.produced += got;
    if (status == Z_STREAM_END) return result;
    if (status != Z_OK) {
      std::fprintf(stderr, "inflate failed: %d\n", status);
      std::abort();
    }
  }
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
