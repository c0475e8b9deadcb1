// The large inputs of scripts/make_inputs.sh, each packed as one member:
// method 10 decoding it through step with the driver's rooms and CRC, in
// the fast forms and in the plain ones, beside zlib inflating the same bytes
// deflated at level 6. Registered per input as "Name/input".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/crc16.h"
#include "corpus.h"
#include "decoders/method10_decoder.h"
#include "tool/encoders/method10_encoder.h"
#include "zlib_pieces.h"

namespace sfx::bench {
namespace {

// One input, packed both ways once, the method-10 member checked through
// both decoders before any timing.
struct PackedInput {
  const CorpusFile* file = nullptr;
  std::vector<std::uint8_t> method10;
  std::vector<std::uint8_t> zlib6;
};

void checkMember(const PackedInput& p, const MethodDecoder& decoder, const char* form) {
  std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
  const StreamResult r = streamThroughStep(decoder, p.method10, work.data(), output.data());
  if (r.produced != p.file->data.size() || r.crc != crc16Update(0, p.file->data.size(), p.file->data.data())) {
    std::fprintf(stderr, "method 10 (%s) round trip failed on %s\n", form, p.file->name.c_str());
    std::abort();
  }
}

const PackedInput& packedInput(std::size_t i) {
  static std::vector<PackedInput> packed(inputs().size());
  PackedInput& p = packed[i];
  if (p.file == nullptr) {
    p.file = &inputs()[i];
    p.method10 = tool::encodeMethod10(p.file->data.data(), p.file->data.size(), nullptr);
    p.zlib6 = deflateFile(*p.file, 6);
    checkMember(p, *method10::decoder(), "fast");
    checkMember(p, *method10::plainScanDecoder(), "plain");
  }
  return p;
}

// The timed passes, apart from the checks, so that an instruction count can
// be taken of them alone (valgrind --tool=callgrind --toggle-collect=...).
[[gnu::noinline]] StreamResult timedDecode(const MethodDecoder& decoder, const std::vector<std::uint8_t>& member,
                                           std::uint8_t* work, std::uint8_t* output, CrcForm crc) {
  return streamThroughStep(decoder, member, work, output, crc);
}

[[gnu::noinline]] StreamResult timedInflate(z_stream& z, const std::vector<std::uint8_t>& member,
                                            std::uint8_t* output) {
  return inflateInPieces(z, member, output, false);
}

void decodeInput(benchmark::State& state, std::size_t i, const MethodDecoder& decoder, CrcForm crc) {
  const PackedInput& p = packedInput(i);
  std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(timedDecode(decoder, p.method10, work.data(), output.data(), crc));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.file->data.size()));
  state.counters["packed"] = static_cast<double>(p.method10.size());
}

void inflateInput(benchmark::State& state, std::size_t i) {
  const PackedInput& p = packedInput(i);
  z_stream z{};
  inflateInit(&z);
  std::vector<std::uint8_t> output(kOutputBufferSize);
  for (auto _ : state) benchmark::DoNotOptimize(timedInflate(z, p.zlib6, output.data()));
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.file->data.size()));
  state.counters["packed"] = static_cast<double>(p.zlib6.size());
}

}  // namespace

void registerInputBenchmarks() {
  for (std::size_t i = 0; i < inputs().size(); ++i) {
    const std::string name = "/" + inputs()[i].name;
    // The method-10 step as the driver runs it, its CRC eight bytes a step.
    benchmark::RegisterBenchmark(("Method10Decode" + name).c_str(), [i](benchmark::State& s) {
      decodeInput(s, i, *method10::decoder(), crc16Driven);
    })->Unit(benchmark::kMillisecond);
    // Every plain form: the plain decoder, the CRC one byte at a time.
    benchmark::RegisterBenchmark(("Method10DecodePlain" + name).c_str(), [i](benchmark::State& s) {
      decodeInput(s, i, *method10::plainScanDecoder(), crc16UpdatePlain);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ZlibInflate6" + name).c_str(), [i](benchmark::State& s) {
      inflateInput(s, i);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace sfx::bench
