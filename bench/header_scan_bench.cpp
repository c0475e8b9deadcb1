// The header reader's scan for the next good header through damaged bytes:
// 1 MB of junk thick with marker bytes, none of which begins a header that
// passes the test, read through the real platform layer from a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "archive/member_reader.h"
#include "control/run_state.h"
#include "platform/host_platform.h"

namespace sfx::bench {
namespace {

constexpr std::size_t kJunkBytes = 1 << 20;

// The junk behind the damaged header.
enum class Junk {
  Random,       // random bytes in which every marker is followed by method FFh
  Markers,      // every byte a marker (method 1Ah fails)
  MarkerPairs,  // 1Ah 05h over and over: method 5 and a packed size that
                // pass, an unpacked size of 1A051A05h that fails last
};

// A damaged header, then 1 MB of junk, in a file of its own per kind.
const std::string& junkFile(Junk kind = Junk::Random) {
  static std::string made[3];
  std::string& path = made[static_cast<int>(kind)];
  if (!path.empty()) return path;
  path = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/sfx_scan_junk") +
         std::to_string(static_cast<int>(kind)) + ".bin";
  std::mt19937 rng(1);
  std::vector<std::uint8_t> bytes = {kMemberMarker, 0x30};
  while (bytes.size() < kJunkBytes + 2) {
    if (kind == Junk::Markers) {
      bytes.push_back(kMemberMarker);
    } else if (kind == Junk::MarkerPairs) {
      bytes.insert(bytes.end(), {kMemberMarker, 0x05});
    } else {
      const auto b = static_cast<std::uint8_t>(rng());
      bytes.push_back(b);
      if (b == kMemberMarker) bytes.push_back(0xFF);
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

// readMemberHeader from the damaged header to the end of the file.
void scanJunk(benchmark::State& state, Junk kind) {
  HostPlatform platform;
  const std::string& path = junkFile(kind);
  for (auto _ : state) {
    RunState run(platform);
    run.quietFlag = 1;
    if (platform.openForReading(SystemPath(path.c_str()), run.memberHandle) != 0) std::abort();
    if (readMemberHeader(run) != HeaderResult::End) std::abort();
    platform.close(run.memberHandle);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJunkBytes));
}

void HeaderScanJunk(benchmark::State& state) { scanJunk(state, Junk::Random); }
BENCHMARK(HeaderScanJunk)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Junk made of markers: every byte a candidate, or every other one failing
// only its last test.
void HeaderScanMarkers(benchmark::State& state) { scanJunk(state, Junk::Markers); }
BENCHMARK(HeaderScanMarkers)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void HeaderScanMarkerPairs(benchmark::State& state) { scanJunk(state, Junk::MarkerPairs); }
BENCHMARK(HeaderScanMarkerPairs)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The plain form the reader's scan replaces: one platform read per byte.
void HeaderScanJunkPlain(benchmark::State& state) {
  HostPlatform platform;
  for (auto _ : state) {
    Handle h = kNoHandle;
    if (platform.openForReading(SystemPath(junkFile().c_str()), h) != 0) std::abort();
    platform.seek(h, 1, SeekOrigin::FromStart);
    std::uint32_t markers = 0;
    for (;;) {
      std::uint8_t byte = 0;
      std::uint32_t got = 0;
      if (platform.read(h, &byte, 1, got) != 0 || got == 0) break;
      if (byte != kMemberMarker) continue;
      ++markers;
      const std::uint32_t marker = platform.seek(h, 0, SeekOrigin::FromCurrent) - 1;
      std::uint8_t raw[kMemberHeaderBytes];
      clearMemberHeader(raw);
      raw[0] = kMemberMarker;
      platform.read(h, raw + 1, kMemberHeaderBytes - 1, got);
      if (checkMemberHeader(decodeMemberHeader(raw))) std::abort();
      platform.seek(h, marker + 1, SeekOrigin::FromStart);
    }
    benchmark::DoNotOptimize(markers);
    platform.close(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJunkBytes));
}
BENCHMARK(HeaderScanJunkPlain)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace sfx::bench
