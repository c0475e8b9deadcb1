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

// A damaged header, then the junk: random bytes in which every marker is
// followed by method FFh.
const std::string& junkFile() {
  static const std::string path = [] {
    std::string p = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/sfx_scan_junk.bin");
    std::mt19937 rng(1);
    std::vector<std::uint8_t> bytes = {kMemberMarker, 0x30};
    while (bytes.size() < kJunkBytes + 2) {
      const auto b = static_cast<std::uint8_t>(rng());
      bytes.push_back(b);
      if (b == kMemberMarker) bytes.push_back(0xFF);
    }
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return p;
  }();
  return path;
}

// readMemberHeader from the damaged header to the end of the file.
void HeaderScanJunk(benchmark::State& state) {
  HostPlatform platform;
  for (auto _ : state) {
    RunState run(platform);
    run.quietFlag = 1;
    if (platform.openForReading(SystemPath(junkFile().c_str()), run.memberHandle) != 0) std::abort();
    if (readMemberHeader(run) != HeaderResult::End) std::abort();
    platform.close(run.memberHandle);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJunkBytes));
}
BENCHMARK(HeaderScanJunk)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
