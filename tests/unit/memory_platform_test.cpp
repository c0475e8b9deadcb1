// The platform without a file system: reads in pieces from its source, the
// run's outputs handed to a sink, directories that exist once made, and the
// whole program's run over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "control/run.h"
#include "platform/memory_platform.h"
#include "support/collecting_sink.h"
#include "tool/create/archive_writer.h"
#include "tool/inspect/run_target.h"

namespace sfx {
namespace {

// A source that counts the pieces asked of it and can fail one.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint32_t size() const override { return static_cast<std::uint32_t>(bytes_.size()); }
  bool read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) override {
    ++pieces;
    largest = std::max(largest, count);
    EXPECT_LE(std::uint64_t{offset} + count, bytes_.size());
    if (pieces == failPiece) return false;
    std::memcpy(buffer, bytes_.data() + offset, count);
    return true;
  }
  int pieces = 0;
  int failPiece = 0;
  std::uint32_t largest = 0;

 private:
  std::vector<std::uint8_t> bytes_;
};

using test::CollectingSink;

// A member's path below the current folder.
MemberPath below(const char* path) { return {SystemPath(""), LogicPath(path)}; }

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

TEST(MemoryPlatform, ReadsInLargePiecesWhateverTheReadSizes) {
  const std::vector<std::uint8_t> bytes = pattern(100000);
  CountingSource source(bytes);
  MemoryPlatform sys({"IN.EXE", &source});
  Handle h = kNoHandle;
  ASSERT_EQ(sys.openForReading(SystemPath("IN.EXE"), h), dos::kOk);
  // A scan one byte at a time over 40000 bytes takes three pieces.
  for (std::uint32_t i = 0; i < 40000; ++i) {
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    ASSERT_EQ(sys.read(h, &byte, 1, got), dos::kOk);
    ASSERT_EQ(got, 1u);
    ASSERT_EQ(byte, bytes[i]) << i;
  }
  EXPECT_EQ(source.pieces, 3);
  // Large reads go to the source directly; the end of the file cuts them short.
  std::vector<std::uint8_t> big(70000);
  std::uint32_t got = 0;
  EXPECT_EQ(sys.seek(h, 50000, SeekOrigin::FromStart), 50000u);
  ASSERT_EQ(sys.read(h, big.data(), 70000, got), dos::kOk);
  EXPECT_EQ(got, 50000u);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + 50000, bytes.begin() + 50000));
  ASSERT_EQ(sys.read(h, big.data(), 10, got), dos::kOk);
  EXPECT_EQ(got, 0u);
  // Moves stop at both ends of the 32-bit range.
  EXPECT_EQ(sys.seek(h, -5, SeekOrigin::FromStart), 0u);
  EXPECT_EQ(sys.seek(h, 0x1FFFFFFFFll, SeekOrigin::FromCurrent), 0xFFFFFFFFu);
  ASSERT_EQ(sys.read(h, big.data(), 10, got), dos::kOk);
  EXPECT_EQ(got, 0u);
  sys.close(h);
  EXPECT_EQ(sys.read(h, big.data(), 10, got), dos::kReadFault);
}

TEST(MemoryPlatform, OpensOnlyItsFileAndReportsAFailingSource) {
  CountingSource source(pattern(10));
  source.failPiece = 1;
  MemoryPlatform sys({"IN.EXE", &source});
  Handle h = kNoHandle;
  EXPECT_EQ(sys.openForReading(SystemPath("OTHER.EXE"), h), dos::kFileNotFound);
  ASSERT_EQ(sys.openForReading(SystemPath("IN.EXE"), h), dos::kOk);
  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  EXPECT_EQ(sys.read(h, &byte, 1, got), dos::kReadFault);
  char path[8];
  EXPECT_FALSE(sys.ownFilePath(path, 6));
  ASSERT_TRUE(sys.ownFilePath(path, sizeof path));
  EXPECT_STREQ(path, "IN.EXE");
}

TEST(MemoryPlatform, OutputsNeedTheirDirectoriesAndReachTheSink) {
  CollectingSink sink;
  sink.room = 5;
  MemoryPlatform sys({"IN.EXE", nullptr, &sink});
  Handle h = kNoHandle;
  EXPECT_EQ(sys.createOutput(below("A\\B\\F.TXT"), h), dos::kPathNotFound);
  sys.makeDirectory(below("A\\B"));  // inside a directory that is not there: not made
  EXPECT_FALSE(sys.isSystemDirectory(SystemPath("A/B")));
  sys.makeDirectory(below("A"));
  sys.makeDirectory(below("A\\B"));
  EXPECT_TRUE(sys.isSystemDirectory(SystemPath("A/B")));
  // A destination is made with every folder above it.
  sys.makeDirectory({SystemPath("OUT/TO/HERE"), LogicPath("")});
  EXPECT_TRUE(sys.isSystemDirectory(SystemPath("OUT\\TO")));
  EXPECT_TRUE(sys.isSystemDirectory(SystemPath("OUT/TO/HERE")));
  Handle inside = kNoHandle;
  ASSERT_EQ(sys.createOutput({SystemPath("OUT/TO/HERE"), LogicPath("X.TXT")}, inside), dos::kOk);
  EXPECT_EQ(sys.finishOutput(inside, true), dos::kOk);
  EXPECT_TRUE(sys.fileExists(below("OUT\\TO\\HERE\\X.TXT")));
  EXPECT_EQ(sys.createOutput(below("A\\B"), h), dos::kAccessDenied);
  ASSERT_EQ(sys.createOutput(below("A\\B\\F.TXT"), h), dos::kOk);
  Handle second = kNoHandle;
  EXPECT_EQ(sys.createOutput(below("G.TXT"), second), dos::kTooManyOpenFiles);
  std::uint32_t written = 0;
  ASSERT_EQ(sys.write(h, reinterpret_cast<const std::uint8_t*>("abc"), 3, written), dos::kOk);
  EXPECT_EQ(written, 3u);
  // The sink is full: a short count, as from a full disk.
  ASSERT_EQ(sys.write(h, reinterpret_cast<const std::uint8_t*>("defg"), 4, written), dos::kOk);
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(sys.fileExists(below("A\\B\\F.TXT")));
  sys.setDateTime(h, 0x1C6F, 0x5294);
  EXPECT_EQ(sys.finishOutput(h, true), dos::kOk);
  EXPECT_TRUE(sys.fileExists(below("A\\B\\F.TXT")));
  ASSERT_EQ(sys.createOutput(below("G.TXT"), h), dos::kOk);
  EXPECT_EQ(sys.finishOutput(h, false), dos::kOk);
  EXPECT_FALSE(sys.fileExists(below("G.TXT")));
  ASSERT_EQ(sink.files.size(), 3u);
  EXPECT_EQ(sink.files[0].path, "OUT\\TO\\HERE\\X.TXT");
  EXPECT_EQ(sink.files[1].path, "A\\B\\F.TXT");
  EXPECT_EQ(sink.files[1].bytes, "abc");
  EXPECT_TRUE(sink.files[1].kept);
  EXPECT_EQ(sink.files[1].date, 0x1C6F);
  EXPECT_EQ(sink.files[1].time, 0x5294);
  EXPECT_FALSE(sink.files[2].kept);
}

TEST(MemoryPlatform, MemoryIsCountedAndKeysReadTheEnd) {
  MemoryPlatformOptions options;
  options.freeParagraphs = 100;
  options.consoleKept = 3;
  MemoryPlatform sys(options);
  EXPECT_EQ(sys.allocate(101), nullptr);
  EXPECT_NE(sys.allocate(60), nullptr);
  EXPECT_EQ(sys.largestFreeBlock(), 40u);
  EXPECT_EQ(sys.readKey(), -1);
  for (std::uint8_t c : std::string("abcdef")) sys.writeConsole(c);
  EXPECT_EQ(sys.console(), "abc");
}

// The program's own run, with stored directories, over the platform: the
// files reach the sink with their directories, dates and contents, and a
// damaged member is handed over but not kept.
TEST(MemoryPlatform, CarriesTheWholeRun) {
  using tool::storedMember;
  tool::MemberSpec bad = storedMember("BAD.TXT", {'d', 'a', 'm'});
  bad.crc ^= 1;
  const std::vector<std::uint8_t> big = pattern(200000);
  const std::vector<std::uint8_t> archive =
      tool::writeArchive({storedMember("BIG.BIN", big, 0x1C6F, 0x5294), bad, storedMember("A.TXT", {'a'})},
                         {{2, 1, {'\\', 'D', '\\', 'E', '\\'}}, {1, 3, {'h', 'i'}}});
  CountingSource source(archive);
  CollectingSink sink;
  MemoryPlatformOptions options{"IN.ARC", &source, &sink};
  options.consoleKept = 4096;
  MemoryPlatform sys(options);
  auto state = std::make_unique<RunState>(sys);
  tool::pointRunAt(*state, "IN.ARC", {tool::ArchiveKind::Bare, 0, 0, ""});
  state->flagP = 1;
  state->flagN = 1;
  run(*state);
  EXPECT_EQ(state->exitCode.value, ExitCode::kDamaged);
  ASSERT_EQ(sink.files.size(), 3u);
  EXPECT_EQ(sink.files[0].path, "D\\E\\BIG.BIN");
  EXPECT_EQ(sink.files[0].bytes, std::string(big.begin(), big.end()));
  EXPECT_TRUE(sink.files[0].kept);
  EXPECT_EQ(sink.files[0].date, 0x1C6F);
  EXPECT_EQ(sink.files[0].time, 0x5294);
  EXPECT_EQ(sink.files[1].path, "BAD.TXT");
  EXPECT_FALSE(sink.files[1].kept);
  EXPECT_EQ(sink.files[2].path, "A.TXT");
  EXPECT_TRUE(sink.files[2].kept);
  EXPECT_NE(sys.console().find("hi\r\nExpanding A.TXT"), std::string::npos) << sys.console();
  EXPECT_NE(sys.console().find("CRC mismatch, file damaged."), std::string::npos);
  // The file is read in pieces, never whole: none larger than the run's
  // input buffer.
  EXPECT_LE(source.largest, 65024u);
  EXPECT_GT(source.pieces, 3);
}

}  // namespace
}  // namespace sfx
