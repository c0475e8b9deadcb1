// sfxtool list, test and extract over files far larger than their memory,
// run as processes: rows, lines and notes are written as the run finds
// them, so that the peak memory stays the same whatever the file holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/layout.h"
#include "support/test_support.h"

namespace sfx::test {
namespace {

// The bounds the tool must stay under: list and test hold one member at a
// time, extract a member and a piece of a note. Under the sanitizers the
// child holds back no freed blocks (it would keep hundreds of megabytes of
// them for its checks), and their shadow memory takes some more.
const bool kSanitized = std::string(SFX_IMAGE_KIND) == "dynamic";
const long kPeakLimitKb = kSanitized ? 32 * 1024 : 16 * 1024;
const long kExtractPeakLimitKb = kSanitized ? 64 * 1024 : 32 * 1024;

struct Measured {
  int exitCode = -1;
  long peakKb = 0;
  std::uint64_t bytes = 0;  // of its standard output and error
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

// Runs `sfxtool args...` in folder `cwd` with its standard output and error
// read together and counted here, and its peak resident memory, looked at
// all the while it writes.
Measured runTool(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{SFXTOOL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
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
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  Measured result;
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

std::string recordHead(std::uint8_t type, std::uint16_t member, std::uint32_t length) {
  std::string head{static_cast<char>(kTrailerMarker), static_cast<char>(type)};
  put16(head, member);
  put32(head, length);
  return head;
}

std::string trailerRecord(std::uint8_t type, std::uint16_t member, const std::string& data) {
  return recordHead(type, member, static_cast<std::uint32_t>(data.size())) + data;
}

// A header of an empty stored member: sizes, date, time and CRC all 0.
std::string emptyMember(const char (&name)[13]) {
  std::string header{static_cast<char>(kMemberMarker), 2};
  header += std::string(name, 13);
  header += std::string(14, '\0');
  EXPECT_EQ(header.size(), kMemberHeaderBytes);
  return header;
}

void put(std::FILE* f, const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), f); }

// A bare archive of a million empty stored members, then for the first a
// note of 20 MB and behind it its stored folder, as create writes them.
constexpr std::uint32_t kMembers = 1000000;
constexpr std::size_t kNoteBytes = 20 * 1024 * 1024;

std::string millionHeaders(const TempDir& dir) {
  const std::string header = emptyMember("E.TXT\0\0\0\0\0\0\0");
  const std::string path = dir / "big.arc";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return path;
  std::string block;
  for (int i = 0; i < 10000; ++i) block += header;
  for (std::uint32_t i = 0; i < kMembers / 10000; ++i) put(f, block);
  std::string trailer{static_cast<char>(kMemberMarker), '\0'};
  std::string note;
  while (note.size() < kNoteBytes) note += "A line of the note.\r\n";
  trailer += trailerRecord(kRecordNote, 1, note.substr(0, kNoteBytes));
  trailer += trailerRecord(kRecordPath, 1, "SUB\\");
  trailer += std::string{static_cast<char>(kTrailerMarker), '\0'};
  put(f, trailer);
  EXPECT_EQ(std::fclose(f), 0);
  return path;
}

TEST(ToolMemory, ListOfAMillionHeadersAndALongNote) {
  TempDir dir;
  const std::string file = millionHeaders(dir);

  const Measured table = runTool({"list", file}, dir.path());
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_GT(table.bytes, kMembers * 80ull + kNoteBytes);
  EXPECT_NE(table.tail.find("1000000 members"), std::string::npos) << table.tail;
  EXPECT_LT(table.peakKb, kPeakLimitKb);
  std::printf("[ memory   ] list of %u headers and a %zu-byte note: peak %ld KB\n", kMembers, kNoteBytes,
              table.peakKb);

  const Measured json = runTool({"list", file, "--json"}, dir.path());
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_GT(json.bytes, kMembers * 200ull + kNoteBytes);
  EXPECT_NE(json.tail.find("\"totals\": {\"members\": 1000000,"), std::string::npos) << json.tail;
  EXPECT_LT(json.peakKb, kPeakLimitKb);
  std::printf("[ memory   ] list --json of the same: peak %ld KB\n", json.peakKb);
}

TEST(ToolMemory, TestOfAMillionHeaders) {
  TempDir dir;
  const std::string file = millionHeaders(dir);
  const Measured tested = runTool({"test", file}, dir.path());
  EXPECT_EQ(tested.exitCode, 0);
  // Every line whole, the names lined up in the narrowest column, and the
  // member with the folder wider by its folder.
  const std::string line = "E.TXT         OK\n", first = "SUB\\E.TXT     OK\n";
  const std::string summary = "Tested 1000000 members: 1000000 OK.\n";
  EXPECT_EQ(tested.bytes, (kMembers - 1) * line.size() + first.size() + summary.size());
  EXPECT_EQ(tested.tail.substr(tested.tail.size() - line.size() - summary.size()), line + summary);
  EXPECT_LT(tested.peakKb, kPeakLimitKb);
  std::printf("[ memory   ] test of %u headers: peak %ld KB\n", kMembers, tested.peakKb);
}

TEST(ToolMemory, ExtractWithTwoLongNotes) {
  // One empty stored member, and a note of some 100 MB for the archive and
  // one for the member.
  constexpr std::size_t kLines = 5000000;
  const std::string line = "A line of the note.\r\n";
  TempDir dir;
  {
    std::FILE* f = std::fopen((dir / "notes.arc").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    put(f, emptyMember("A.TXT\0\0\0\0\0\0\0") + std::string{static_cast<char>(kMemberMarker), '\0'});
    std::string block;
    for (int i = 0; i < 10000; ++i) block += line;
    for (const std::uint16_t member : {0, 1}) {
      put(f, recordHead(kRecordNote, member, static_cast<std::uint32_t>(kLines * line.size())));
      for (std::size_t i = 0; i < kLines / 10000; ++i) put(f, block);
    }
    put(f, std::string{static_cast<char>(kTrailerMarker), '\0'});
    ASSERT_EQ(std::fclose(f), 0);
  }
  // Each note is shown with its lines ended by LF alone, and a line end
  // behind it.
  const std::uint64_t shownNote = kLines * (line.size() - 1) + 1;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::uint64_t bytes;
    std::string tail;
  };
  const std::string done = "Expanding out/A.TXT Finished.\n";
  const std::string unmatched = "sfxtool: no member matches NOPE\n";
  const Case cases[] = {
      {{"extract", "notes.arc", "-d", "out"}, 0, 2 * shownNote + done.size(), "note.\n\n" + done},
      // Only the archive's note, on standard error with the problem.
      {{"extract", "-c", "notes.arc", "NOPE"}, 2, shownNote + unmatched.size(), "note.\n\n" + unmatched},
  };
  for (const Case& c : cases) {
    const Measured extracted = runTool(c.args, dir.path());
    EXPECT_EQ(extracted.exitCode, c.exitCode) << c.args[1];
    EXPECT_EQ(extracted.bytes, c.bytes) << c.args[1];
    EXPECT_EQ(extracted.tail.substr(extracted.tail.size() - c.tail.size()), c.tail) << c.args[1];
    EXPECT_LT(extracted.peakKb, kExtractPeakLimitKb) << c.args[1];
    std::printf("[ memory   ] extract %s%s with two notes of %zu bytes: peak %ld KB\n", c.args[1].c_str(),
                c.exitCode == 0 ? "" : " (no member matches)", kLines * line.size(), extracted.peakKb);
  }
  EXPECT_EQ(listTree(dir / "out"), (std::map<std::string, std::string>{{"A.TXT", ""}}));
}

}  // namespace
}  // namespace sfx::test
