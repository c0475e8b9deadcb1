// Shared helpers of the decoder benchmarks: the corpus, and a driver loop
// that runs a method decoder through step as the member stream driver does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <map>

#include "control/crc16.h"
#include "decoders/method_decoder.h"

namespace sfx::bench {

struct CorpusFile {
  std::string name;
  std::vector<std::uint8_t> data;
};

// The corpus folder: the --corpus=DIR argument, else $SFX_CORPUS, else empty.
std::string corpusDir();

// Every regular file of the corpus folder, sorted by name. Loaded once.
const std::vector<CorpusFile>& corpus();

// Total bytes of all corpus files.
std::size_t corpusBytes();

// The large inputs (scripts/make_inputs.sh): the --inputs=DIR argument, else
// $SFX_INPUTS, else none. Every regular file of the folder, sorted by name,
// each to be packed as one member. Loaded once.
const std::vector<CorpusFile>& inputs();

// Registers the benchmarks over each large input (bench/inputs_bench.cpp).
void registerInputBenchmarks();

// The driver's sizes: output collects in a 65024-byte buffer, is written out
// when 500 bytes or fewer are free, and no call gets more than 4096 bytes.
inline constexpr std::size_t kOutputBufferSize = 65024;
inline constexpr std::size_t kInputBufferSize = 65024;
inline constexpr std::size_t kFlushThreshold = 500;
inline constexpr std::size_t kLargestOffer = 4096;

struct StreamResult {
  std::uint16_t crc = 0;
  std::uint64_t produced = 0;
  std::uint64_t consumed = 0;
  bool stopped = false;  // given up, or stopped past the most a member holds
};

// A form of the CRC-16: crc16Driven (as the driver runs it: folded sixteen
// bytes a step where the processor can, else eight bytes a step through the
// slices), crc16Update (the slices) or crc16UpdatePlain (byte by byte, as
// the rule reads).
using CrcForm = std::uint16_t (*)(std::uint16_t crc, std::size_t count, const std::uint8_t* bytes);
std::uint16_t crc16Driven(std::uint16_t crc, std::size_t count, const std::uint8_t* bytes);

// Expands one packed member through `decoder` with the driver's chunks,
// rooms and CRC-16 in `crc`'s form, and its stops: a call that neither
// consumes nor writes gives the stream up, and output past the most a member
// holds stops it. `work` holds kWorkAreaBytes, `output` kOutputBufferSize.
// The flushes hand the bytes to nobody.
StreamResult streamThroughStep(const MethodDecoder& decoder, const std::vector<std::uint8_t>& packed,
                               std::uint8_t* work, std::uint8_t* output, CrcForm crc = crc16Driven);

using Packed = std::vector<std::vector<std::uint8_t>>;
using Encoder = std::vector<std::uint8_t> (*)(const std::uint8_t* data, std::size_t size);

// Every corpus file packed with `encode`, one member each.
Packed packCorpus(Encoder encode);

// The same, with every member expanded again through `decoder` and checked
// against its file by size and CRC before any timing; aborts on a mismatch.
Packed packAndCheck(Encoder encode, const MethodDecoder& decoder, const char* method);

// Expands every member through `decoder` and checks it against its file by
// size and CRC; aborts on a mismatch.
void checkRoundTrip(const Packed& packed, const MethodDecoder& decoder, const char* method);

// Total bytes of the packed members.
double totalSize(const Packed& packed);

// Times expanding every member through `decoder` as the driver does.
void decodeBenchmark(benchmark::State& state, const MethodDecoder& decoder, const Packed& packed,
                     CrcForm crc = crc16Driven);

// Times packing the whole corpus once with `encode`.
void encodeBenchmark(benchmark::State& state, Encoder encode);

// Prints the runs as the console reporter does, then a summary: every run's
// throughput beside that of the run named "ZlibInflate6" (a run named
// "Name/input" beside "ZlibInflate6/input"), and its "packed" counter (total
// packed bytes) beside that of "ZlibInflate9". With repetitions the figures
// are the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void printSummary() const;

 private:
  struct Figures {
    double bytesPerSecond = 0;
    double packed = 0;
    bool fromMedian = false;
  };
  std::map<std::string, Figures> figures_;
};

}  // namespace sfx::bench
