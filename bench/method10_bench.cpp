// Method 10: decoding the corpus through step with the driver's rooms and
// CRC, and packing it with our encoder. Each file is one member.
#include <benchmark/benchmark.h>
#include <zlib.h>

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

// The yardstick with the driver's own work added: zlib inflating the corpus
// (level 6) into the same 4096-byte pieces of the same output buffer, with
// the same byte-by-byte CRC-16 over every piece, as a member of any method
// costs the driver.
std::uint16_t inflateWithCrc(z_stream& z, const std::vector<std::uint8_t>& member,
                             std::uint8_t* output) {
  inflateReset(&z);
  z.next_in = const_cast<Bytef*>(member.data());
  z.avail_in = static_cast<uInt>(member.size());
  std::uint16_t crc = 0;
  std::size_t pending = 0;
  for (;;) {
    if (kOutputBufferSize - pending <= kFlushThreshold) pending = 0;
    z.next_out = output + pending;
    const std::size_t room = std::min(kLargestOffer, kOutputBufferSize - pending);
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = room - z.avail_out;
    crc = crc16Update(crc, got, output + pending);
    pending += got;
    if (status == Z_STREAM_END) return crc;
    if (status != Z_OK) {
      std::fprintf(stderr, "inflate failed: %d\n", status);
      std::abort();
    }
  }
}

void ZlibInflate6WithCrc(benchmark::State& state) {
  Packed packed;
  for (const CorpusFile& file : corpus()) {
    uLongf size = compressBound(static_cast<uLong>(file.data.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, file.data.data(), static_cast<uLong>(file.data.size()), 6);
    out.resize(size);
    packed.push_back(std::move(out));
  }
  z_stream z{};
  inflateInit(&z);
  std::vector<std::uint8_t> output(kOutputBufferSize);
  for (auto _ : state) {
    for (const auto& member : packed) benchmark::DoNotOptimize(inflateWithCrc(z, member, output.data()));
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = totalSize(packed);
}
BENCHMARK(ZlibInflate6WithCrc)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Method10Encode(benchmark::State& state) {
  double packedBytes = 0;
  for (auto _ : state) packedBytes = totalSize(packCorpus());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = packedBytes;
}
BENCHMARK(Method10Encode)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace sfx::bench
