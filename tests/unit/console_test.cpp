/*
 * Drives the console helpers over a real PosixPlatform and compares the exact bytes they write.
 * Each ConsoleRun lends the platform two temporary files, one already filled with the keys to be
 * read and one that collects the output. A test acts on run() and then reads everything back
 * through console(). The exit code and the progress arithmetic are also checked directly, without
 * a console.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "control/console.h"
#include "control/progress.h"
#include "platform/posix_platform.h"

namespace sfx {
namespace {

// A run whose console goes to a temporary file and whose keys come from a
// given text.
class ConsoleRun {
 public:
  explicit ConsoleRun(const std::string& keys = "") {
    out_ = std::tmpfile();
    in_ = std::tmpfile();
    std::fwrite(keys.data(), 1, keys.size(), in_);
    std::fflush(in_);
    // The platform reads through the descriptor, which shares its offset with this stream. Without
    // the flush and the rewind it would start behind the keys and find the end of input at once.
    std::rewind(in_);
    PosixPlatformOptions options;
    options.consoleOut = ::fileno(out_);
    options.consoleIn = ::fileno(in_);
    platform_ = std::make_unique<PosixPlatform>(options);
    run_ = std::make_unique<RunState>(*platform_);
  }
  // The run was built on the platform and the platform on the two descriptors, so they go in that
  // order, before the files close.
  ~ConsoleRun() {
    run_.reset();
    platform_.reset();
    std::fclose(out_);
    std::fclose(in_);
  }
  RunState& run() { return *run_; }
  // Flushes first, so that buffered output is in the file. Reading to the end leaves the shared
  // offset there, so later output is appended and a second call returns the whole text again.
  std::string console() {
    platform_->flushConsole();
    std::string text;
    char buffer[256];
    ::lseek(::fileno(out_), 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(::fileno(out_), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  std::FILE* out_;
  std::FILE* in_;
  std::unique_ptr<PosixPlatform> platform_;
  std::unique_ptr<RunState> run_;
};

TEST(PrintNumber, ZeroAndLargest) {
  ConsoleRun c;
  printNumber(c.run(), 0);
  printText(c.run(), " ");
  printNumber(c.run(), 4294967295u);
  printText(c.run(), " ");
  printNumber(c.run(), 100);
  EXPECT_EQ(c.console(), "0 4294967295 100");
}

TEST(AskYesNo, EchoesIgnoredKeysUntilAnAnswer) {
  struct Case {
    const char* keys;
    bool yes;
    const char* console;
  };
  const Case cases[] = {
      {"xY", true, " [Y/N]:xY\r\n"},
      {"y", true, " [Y/N]:y\r\n"},
      {"N", false, " [Y/N]:N\r\n"},
      {"q n", false, " [Y/N]:q n\r\n"},
      // Input that ends answers no instead of waiting for ever.
      {"", false, " [Y/N]:\r\n"},
      {"abc", false, " [Y/N]:abc\r\n"},
  };
  for (const Case& k : cases) {
    ConsoleRun c(k.keys);
    EXPECT_EQ(askYesNo(c.run()), k.yes) << k.keys;
    EXPECT_EQ(c.console(), k.console) << k.keys;
  }
}

TEST(ReportDosError, TableRowsAndDefault) {
  EXPECT_STREQ(errorText(15), "Invalid drive");
  EXPECT_STREQ(errorText(100), "Disk read error");
  EXPECT_STREQ(errorText(101), "Disk full or write error");
  EXPECT_STREQ(errorText(31), "Disk Error");
  // 0x165 & 0xFF is 0x65, which is 101.
  EXPECT_STREQ(errorText(0x165), "Disk full or write error");  // low 8 bits count
  ConsoleRun c;
  c.run().exitCode.raise(1);
  reportDosError(c.run(), 100);
  EXPECT_EQ(c.run().exitCode.value, 7);
  EXPECT_EQ(c.console(), "Disk read error\r\n");
}

TEST(ReportOpenFailure, SoftBelowSix) {
  ConsoleRun c;
  EXPECT_EQ(reportOpenFailure(c.run(), 5, "OUT\\A.TXT"), -1);
  EXPECT_EQ(c.run().exitCode.value, 0);
  EXPECT_EQ(reportOpenFailure(c.run(), 101, "OUT\\A.TXT"), -1);
  EXPECT_EQ(c.run().exitCode.value, 7);
  EXPECT_EQ(c.console(), "Could not open OUT\\A.TXT\r\nDisk full or write error\r\n");
}

TEST(ExitCode, NeverGoesDown) {
  ExitCode code;
  code.raise(1);
  code.raise(0);
  EXPECT_EQ(code.value, 1);
  code.raise(7);
  code.raise(2);
  EXPECT_EQ(code.value, 7);
}

TEST(DrawProgress, CellsReached) {
  EXPECT_EQ(progressCells(50000, 100000, 10), 5);
  EXPECT_EQ(progressCells(0, 0, 10), 10);
  EXPECT_EQ(progressCells(2000, 1000, 10), 10);
  EXPECT_EQ(progressCells(999, 1000, 10), 9);
  EXPECT_EQ(progressCells(0, 1000, 10), 0);
  // Multiplying this count by 10 in 32 bits would overflow.
  EXPECT_EQ(progressCells(0xFFFFFFFFu, 0xFFFFFFFFu, 10), 10);
  EXPECT_EQ(progressCells(30081023u / 2, 30081023u, 10), 4);  // 16-bit shifts lose a little
  EXPECT_EQ(progressCells(0xFFFFFFFFu, 1, 10), 10);
}

TEST(DrawProgress, DrawsOnlyNewCells) {
  ConsoleRun c;
  // Carries the cells already drawn from call to call: 30 of 100 draws three, 35 adds none, and
  // 100 adds the remaining seven.
  std::uint16_t drawn = 0;
  drawProgress(c.run(), 30, 100, 10, drawn);
  drawProgress(c.run(), 35, 100, 10, drawn);
  drawProgress(c.run(), 100, 100, 10, drawn);
  EXPECT_EQ(drawn, 10);
  EXPECT_EQ(c.console(), std::string(10, '\xDB'));
}

}  // namespace
}  // namespace sfx
