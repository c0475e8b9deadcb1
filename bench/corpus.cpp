/*
 * Loads folders of files into memory, runs packed members through a decoder's step in bounded
 * pieces, and tabulates the timings. main stores the folder arguments before anything asks for the
 * files, since both file lists are built on first use and then kept for the process. Packing
 * yields one member per corpus file in the same order, and the round-trip check pairs them by
 * index. The reporter gathers figures while the benchmarks run, and the summary compares them once
 * they are done.
 */
#include "corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/layout.h"
#include "control/crc16_folding.h"
#include "control/crc16.h"

namespace sfx::bench {
namespace {

// Returned by reference so that main can store the option's value. A write after the first call of
// corpus() no longer changes which files are loaded.
std::string& corpusArgument() {
  static std::string dir;
  return dir;
}

std::string& inputsArgument() {
  static std::string dir;
  return dir;
}

// An empty name gives an empty list, while a folder that cannot be opened makes directory_iterator
// throw. Subfolders are not entered.
std::vector<CorpusFile> loadCorpus(const std::string& dir) {
  std::vector<CorpusFile> files;
  if (dir.empty()) return files;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting keeps the order of members the same from run to
  // run.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    CorpusFile file{path.filename().string(), {}};
    file.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

std::string corpusDir() {
  if (!corpusArgument().empty()) return corpusArgument();
  const char* env = std::getenv("SFX_CORPUS");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return env != nullptr ? env : "";
}

const std::vector<CorpusFile>& corpus() {
  static const std::vector<CorpusFile> files = loadCorpus(corpusDir());
  return files;
}

const std::vector<CorpusFile>& inputs() {
  static const std::vector<CorpusFile> files = [] {
    if (!inputsArgument().empty()) return loadCorpus(inputsArgument());
    const char* env = std::getenv("SFX_INPUTS");
    return loadCorpus(env != nullptr ? env : "");
  }();
  return files;
}

std::size_t corpusBytes() {
  std::size_t total = 0;
  for (const auto& f : corpus()) total += f.data.size();
  return total;
}

std::uint16_t crc16Driven(std::uint16_t crc, std::size_t count, const std::uint8_t* bytes) {
  // Asked of the processor once, as a run does.
  static const Crc16Form form = crc16FastestForm();
  return crc16UpdateIn(form, crcSlices, crc, count, bytes);
}

// `pending` counts the bytes in `output` since the last flush. Calling begin here lets one work
// area serve member after member.
StreamResult streamThroughStep(const MethodDecoder& decoder, const std::vector<std::uint8_t>& packed,
                               std::uint8_t* work, std::uint8_t* output, CrcForm crc) {
  StreamResult result;
  decoder.begin(work);
  std::size_t pending = 0;
  std::size_t read = 0;
  for (;;) {
    // Read a chunk.
    const std::size_t chunk = std::min(kInputBufferSize, packed.size() - read);
    const std::uint8_t* input = packed.data() + read;
    read += chunk;
    // If the decoder takes the last input without finishing, the next round reads a chunk of 0,
    // still flagged as last, so that it can go on writing what it holds.
    const std::uint8_t lastInput = chunk == 0 || read == packed.size() ? 1 : 0;
    std::size_t left = chunk;
    std::size_t position = 0;
    for (;;) {
      std::size_t free = kOutputBufferSize - pending;
      // With 61440 bytes pending, 3584 are free and offered whole; with 64600 pending, 424 are
      // free, so the buffer starts over and 4096 are offered.
      if (free <= kFlushThreshold) {
        benchmark::DoNotOptimize(output);
        pending = 0;
        free = kOutputBufferSize;
      }
      // Both counts go in as limits and come back as the amounts used. Neither cast loses bits:
      // `left` is at most 65024 and the offer at most 4096.
      std::uint16_t consumed = static_cast<std::uint16_t>(left);
      std::uint16_t produced = static_cast<std::uint16_t>(std::min(free, kLargestOffer));
      // Kept because `pending` moves on before the CRC is taken over the bytes this call wrote.
      const std::size_t callPosition = pending;
      const std::uint8_t finished =
          decoder.step(input + position, &consumed, output + pending, &produced, work, lastInput);
      pending += produced;
      position += consumed;
      result.crc = crc(result.crc, produced, output + callPosition);
      result.produced += produced;
      result.consumed += consumed;
      // Tested before the stops, so a last call that moves no bytes still ends the member
      // normally.
      if (finished == 1) return result;
      // A call without progress would otherwise repeat with the same input forever. Output of
      // exactly kMaxUnpackedSize is still allowed.
      if ((consumed == 0 && produced == 0) || result.produced > kMaxUnpackedSize) {
        result.stopped = true;
        return result;
      }
      left -= consumed;
      if (left == 0) break;
    }
  }
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // The median of the repetitions, where there are repetitions.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type != Run::RT_Iteration && !median) continue;
    Figures& f = figures_[run.run_name.function_name];
    // Once a median is stored, a single run may not replace it. Without repetitions the latest
    // run's figures stand.
    if (f.fromMedian && !median) continue;
    f.fromMedian = median;
    const auto speed = run.counters.find("bytes_per_second");
    if (speed != run.counters.end()) f.bytesPerSecond = speed->second.value;
    const auto packed = run.counters.find("packed");
    if (packed != run.counters.end()) f.packed = packed->second.value;
  }
}

void RatioReporter::printSummary() const {
  // The console reporter writes to a C++ stream and the summary through printf, so flushing first
  // keeps the table above the summary.
  GetOutputStream().flush();
  const auto zlib9 = figures_.find("ZlibInflate9");
  std::printf("\ncorpus: %zu files, %zu bytes\n", corpus().size(), corpusBytes());
  std::printf("%-32s %8s %16s %14s %16s\n", "run", "MB/s", "x ZlibInflate6", "packed bytes", "vs zlib level 9");
  for (const auto& [name, f] : figures_) {
    const std::size_t slash = name.find('/');
    // "Method10Decode/a.bin" is set beside "ZlibInflate6/a.bin", and a name without a slash beside
    // plain "ZlibInflate6".
    const auto zlib6 = figures_.find("ZlibInflate6" + (slash == std::string::npos ? "" : name.substr(slash)));
    std::printf("%-32s %8.1f", name.c_str(), f.bytesPerSecond / 1e6);
    if (zlib6 != figures_.end() && zlib6->second.bytesPerSecond > 0 && f.bytesPerSecond > 0) {
      std::printf(" %16.2f", f.bytesPerSecond / zlib6->second.bytesPerSecond);
    } else {
      std::printf(" %16s", "-");
    }
    if (f.packed > 0) {
      std::printf(" %14.0f", f.packed);
      if (zlib9 != figures_.end() && zlib9->second.packed > 0) {
        // 90 packed bytes against 100 print as -10.0%, so a negative figure means smaller than
        // zlib.
        std::printf(" %+15.1f%%", 100.0 * (f.packed / zlib9->second.packed - 1.0));
      }
    }
    std::printf("\n");
  }
}

Packed packCorpus(Encoder encode) {
  Packed packed;
  for (const CorpusFile& file : corpus()) packed.push_back(encode(file.data.data(), file.data.size()));
  return packed;
}

Packed packAndCheck(Encoder encode, const MethodDecoder& decoder, const char* method) {
  Packed packed = packCorpus(encode);
  checkRoundTrip(packed, decoder, method);
  return packed;
}

// Relies on packed[i] coming from corpus()[i]. The expected CRC is computed by crc16Update and the
// decoded one by crc16Driven, so a disagreement between the two forms aborts as well.
void checkRoundTrip(const Packed& packed, const MethodDecoder& decoder, const char* method) {
  std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const auto& data = corpus()[i].data;
    const StreamResult r = streamThroughStep(decoder, packed[i], work.data(), output.data());
    if (r.produced != data.size() || r.crc != crc16Update(0, data.size(), data.data())) {
      std::fprintf(stderr, "method %s round trip failed on %s\n", method, corpus()[i].name.c_str());
      std::abort();
    }
  }
}

double totalSize(const Packed& packed) {
  double total = 0;
  for (const auto& p : packed) total += static_cast<double>(p.size());
  return total;
}

void decodeBenchmark(benchmark::State& state, const MethodDecoder& decoder, const Packed& packed, CrcForm crc) {
  std::vector<std::uint8_t> work(kWorkAreaBytes), output(kOutputBufferSize);
  for (auto _ : state) {
    for (const auto& member : packed) {
      const StreamResult r = streamThroughStep(decoder, member, work.data(), output.data(), crc);
      benchmark::DoNotOptimize(r);
    }
  }
  // Throughput counts unpacked bytes, which presumes that `packed` holds the whole corpus.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = totalSize(packed);
}

void encodeBenchmark(benchmark::State& state, Encoder encode) {
  double packedBytes = 0;
  for (auto _ : state) packedBytes = totalSize(packCorpus(encode));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpusBytes()));
  state.counters["packed"] = packedBytes;
}

}  // namespace sfx::bench

int main(int argc, char** argv) {
  // Take --corpus=DIR and --inputs=DIR out before the benchmark library sees the arguments.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      sfx::bench::corpusArgument() = argv[i] + 9;
    } else if (std::strncmp(argv[i], "--inputs=", 9) == 0) {
      sfx::bench::inputsArgument() = argv[i] + 9;
    } else {
      // Closes the gaps in place; `kept` never passes `i`, so no unread argument is overwritten.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever remains besides the program name is an
  // error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Either folder is enough. These calls load the files, so the arguments must be stored by now.
  if (sfx::bench::corpus().empty() && sfx::bench::inputs().empty()) {
    std::fprintf(stderr, "no corpus: give --corpus=DIR or set SFX_CORPUS (scripts/make_corpus.sh DIR builds one)\n");
    return 1;
  }
  // These benchmarks are named after the loaded files, so they can be registered only now, and
  // must be before the run starts.
  sfx::bench::registerInputBenchmarks();
  sfx::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary();
  benchmark::Shutdown();
  return 0;
}
