// sfxtool list over a file far larger than its memory, run as a process:
// rows and notes are written as the walk finds them, so that the peak
// memory stays the same whatever the file holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive/layout.h"
#include "support/test_support.h"

namespace sfx::test {
namespace {

// The bound the listing must stay under. Under the sanitizers the child
// holds back no freed blocks (it would keep hundreds of megabytes of them
// for its checks), and their shadow memory takes some more.
const bool kSanitized = std::string(SFX_IMAGE_KIND) == "dynamic";
const long kPeakLimitKb = kSanitized ? 32 * 1024 : 16 * 1024;

struct Listed {
  int exitCode = -1;
  long peakKb = 0;
  std::uint64_t bytes = 0;  // of its standard output
  std::string tail;         // the last bytes of it
};

// The peak resident memory of process `pid` so far, in kilobytes, as the
// system keeps it for the program it runs (the count that wait4 gives
// would also hold what the forked copy of this test had); 0 once it is
// gone.
long peakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Runs `sfxtool list FILE extra...` with its output read and counted here,
// and its peak resident memory, looked at all the while it writes.
Listed list(const std::string& file, const std::vector<std::string>& extra) {
  std::vector<std::string> argv{SFXTOOL_BIN, "list", file};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  const std::string asan = std::string(sanitizerOptions ? sanitizerOptions : "") + ":quarantine_size_mb=0";
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (kSanitized) ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  Listed result;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    result.peakKb = std::max(result.peakKb, peakKilobytes(pid));
    result.bytes += static_cast<std::uint64_t>(n);
    result.tail.append(buffer, static_cast<std::size_t>(n));
    if (result.tail.size() > 8192) result.tail.erase(0, result.tail.size() - 4096);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string trailerRecord(std::uint8_t type, std::uint16_t member, const std::string& data) {
  std::string record{static_cast<char>(kTrailerMarker), static_cast<char>(type)};
  put16(record, member);
  put32(record, static_cast<std::uint32_t>(data.size()));
  return record + data;
}

TEST(ToolListMemory, AMillionHeadersAndALongNoteInBoundedMemory) {
  // A bare archive of a million empty stored members, then for the first a
  // note of 20 MB and behind it its stored folder, as create writes them.
  constexpr std::uint32_t kMembers = 1000000;
  constexpr std::size_t kNoteBytes = 20 * 1024 * 1024;
  std::string header{static_cast<char>(kMemberMarker), 2};
  header += std::string("E.TXT\0\0\0\0\0\0\0\0", 13);
  header += std::string(14, '\0');  // sizes, date, time and CRC all 0
  ASSERT_EQ(header.size(), kMemberHeaderBytes);
  TempDir dir;
  {
    std::FILE* f = std::fopen((dir / "big.arc").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string block;
    for (int i = 0; i < 10000; ++i) block += header;
    for (std::uint32_t i = 0; i < kMembers / 10000; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::string trailer{static_cast<char>(kMemberMarker), '\0'};
    std::string note;
    while (note.size() < kNoteBytes) note += "A line of the note.\r\n";
    trailer += trailerRecord(kRecordNote, 1, note.substr(0, kNoteBytes));
    trailer += trailerRecord(kRecordPath, 1, "SUB\\");
    trailer += std::string{static_cast<char>(kTrailerMarker), '\0'};
    std::fwrite(trailer.data(), 1, trailer.size(), f);
    ASSERT_EQ(std::fclose(f), 0);
  }

  const Listed table = list(dir / "big.arc", {});
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_GT(table.bytes, kMembers * 80ull + kNoteBytes);
  EXPECT_NE(table.tail.find("1000000 members"), std::string::npos) << table.tail;
  EXPECT_LT(table.peakKb, kPeakLimitKb);
  std::printf("[ memory   ] list of %u headers and a %zu-byte note: peak %ld KB\n", kMembers, kNoteBytes,
              table.peakKb);

  const Listed json = list(dir / "big.arc", {"--json"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_GT(json.bytes, kMembers * 200ull + kNoteBytes);
  EXPECT_NE(json.tail.find("\"totals\": {\"members\": 1000000,"), std::string::npos) << json.tail;
  EXPECT_LT(json.peakKb, kPeakLimitKb);
  std::printf("[ memory   ] list --json of the same: peak %ld KB\n", json.peakKb);
}

}  // namespace
}  // namespace sfx::test
