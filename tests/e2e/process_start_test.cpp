// What a program finds when it starts that it did not choose: standard
// streams that are closed, a limit on the size of the files it writes. Both
// programs, run as real processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/sfx_helpers.h"
#include "tool/encoders/method11_encoder.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;
using tool::writeArchive;

void closeInput() { ::close(0); }
void closeOutputs() {
  ::close(1);
  ::close(2);
}
void closeAll() {
  ::close(0);
  ::close(1);
  ::close(2);
}
// As `ulimit -f 1000`: files of at most 1000 blocks of 1024 bytes.
void limitFileSize() {
  const rlimit limit{1000 * 1024, 1000 * 1024};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

ProcessResult sfxtool(const std::vector<std::string>& arguments, const std::string& cwd, void (*inChild)()) {
  std::vector<std::string> argv{SFXTOOL_BIN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProcess(argv, cwd, "", false, inChild);
}

std::vector<std::uint8_t> patterned(std::size_t size) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
  return v;
}

TEST(ProcessStart, ClosedInputReadsItsEndAndAnswersNo) {
  if (programsAreWindows()) GTEST_SKIP() << "descriptor numbers and file size limits are this system's own";
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("new"))}));
  ::mkdir((f / "out").c_str(), 0777);
  writeFile(f / "out/A.TXT", "before");
  const ProcessResult r = runProcess({f / "TEST.EXE", "out"}, f.path(), "", false, closeInput);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "out\\A.TXT exists.  Overwrite it? [Y/N]:\r\n");
  EXPECT_EQ(readFile(f / "out/A.TXT"), "before");

  const ProcessResult t = sfxtool({"extract", f / "TEST.EXE", "-d", "out"}, f.path(), closeInput);
  EXPECT_EQ(t.exitCode, 0) << t.err;
  EXPECT_EQ(t.out, "Kept out/A.TXT, which exists\n");
  EXPECT_EQ(t.err, "replace out/A.TXT? [y]es, [n]o, [A]ll, [N]one: \n");
  EXPECT_EQ(readFile(f / "out/A.TXT"), "before");
}

TEST(ProcessStart, ClosedOutputsLetNothingIntoTheFiles) {
  if (programsAreWindows()) GTEST_SKIP() << "descriptor numbers and file size limits are this system's own";
  // Without a stream in their place, the program's own file or a member's
  // file would take the numbers of the console.
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a")), storedMember("B.TXT", bytesOfText("b"))}));
  for (void (*closing)() : {closeOutputs, closeAll}) {
    EXPECT_EQ(runProcess({f / "TEST.EXE", "/W", "out"}, f.path(), "", false, closing).exitCode, 0);
    EXPECT_EQ(listTree(f / "out"), (std::map<std::string, std::string>{{"A.TXT", "a"}, {"B.TXT", "b"}}));
    EXPECT_EQ(sfxtool({"extract", f / "TEST.EXE", "-d", "tool", "--overwrite"}, f.path(), closing).exitCode, 0);
    EXPECT_EQ(listTree(f / "tool"), (std::map<std::string, std::string>{{"A.TXT", "a"}, {"B.TXT", "b"}}));
  }
}

// Standard output on a device that is always full.
void outputOnAFullDevice() {
  const int full = ::open("/dev/full", O_WRONLY);
  ::dup2(full, 1);
  ::close(full);
}

TEST(ProcessStart, OutputThatCannotBeWrittenIsAWriteErrorInEveryCommand) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  writeFile(f / "B.TXT", "b");
  const std::vector<std::vector<std::string>> commands = {
      {"list", "TEST.EXE"},
      {"list", "TEST.EXE", "--json"},
      {"test", "TEST.EXE"},
      {"extract", "TEST.EXE", "-d", "out"},
      {"create", "NEW.EXE", "B.TXT", "-v"},
      {"--help"},
      {"--version"},
      {"list", "--help"},
  };
  for (const std::vector<std::string>& command : commands) {
    const ProcessResult r = sfxtool(command, f.path(), outputOnAFullDevice);
    EXPECT_EQ(r.exitCode, 7) << testing::PrintToString(command) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << testing::PrintToString(command) << r.err;
  }
}

TEST(ProcessStart, AFileSizeLimitIsAWriteError) {
  if (programsAreWindows()) GTEST_SKIP() << "descriptor numbers and file size limits are this system's own";
  SfxFixture f(writeArchive({storedMember("BIG.BIN", patterned(5000000))}));
  const ProcessResult r = runProcess({f / "TEST.EXE", "out"}, f.path(), "", true, limitFileSize);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_NE(r.out.find("Disk full or write error\r\n"), std::string::npos) << r.out;
  EXPECT_TRUE(listTree(f / "out").empty());

  const ProcessResult t = sfxtool({"extract", f / "TEST.EXE", "-d", "tool"}, f.path(), limitFileSize);
  EXPECT_EQ(t.exitCode, 7);
  EXPECT_EQ(t.out, "Expanding tool/BIG.BIN failed.\n");
  EXPECT_EQ(t.err, "sfxtool: tool/BIG.BIN: Disk full or write error\n");
  EXPECT_TRUE(listTree(f / "tool").empty());

  // create, whose output would grow past the limit.
  TempDir dir;
  writeFile(dir / "BIG.BIN", stringOf(patterned(5000000)));
  const ProcessResult c = sfxtool({"create", "OUT.EXE", "BIG.BIN", "--method", "2"}, dir.path(), limitFileSize);
  EXPECT_EQ(c.exitCode, 7) << c.err;
  EXPECT_EQ(listTree(dir.path()).size(), 1u);
}

// As `ulimit -f 16`: files of at most 16 KB.
void limitFileSizeTo16K() {
  const rlimit limit{16 * 1024, 16 * 1024};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(ProcessStart, ASmallMemberThatCannotBeWrittenLeavesNothing) {
  if (programsAreWindows()) GTEST_SKIP() << "file size limits are this system's own";
  // Members of 30,000 bytes, each taken whole before its file is made: the
  // file is removed, and the console is that of a member streamed into its
  // file (a stored member's chunk is written before it counts in the bar,
  // a packed member's last bytes once its CRC matched).
  const std::vector<std::uint8_t> data = patterned(30000);
  MemberSpec packed = storedMember("P.BIN", data);
  packed.method = 11;
  packed.packed = tool::encodeMethod11(data.data(), data.size());
  const std::string full = std::string(10, '\xDB') + std::string(10, '\b');
  const std::pair<MemberSpec, std::string> cases[] = {
      {storedMember("S.BIN", data), "Expanding out\\S.BIN" + kEmptyBar},
      {packed, "Expanding out\\P.BIN" + kEmptyBar + full},
  };
  for (const auto& [member, shown] : cases) {
    SCOPED_TRACE(member.name);
    SfxFixture f(writeArchive({member}));
    ::mkdir((f / "out").c_str(), 0777);
    const ProcessResult r = runProcess({f / "TEST.EXE", "out"}, f.path(), "", false, limitFileSizeTo16K);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.out, shown + "Disk full or write error\r\n");
    EXPECT_TRUE(listTree(f / "out").empty());
  }
}

}  // namespace
}  // namespace sfx::test
