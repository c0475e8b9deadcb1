/*
 * Checks how start-up divides free memory, counted in paragraphs of 16 bytes, between the work
 * area and the input and output buffers. Each test sets the platform's free paragraphs, captures
 * the console in a temporary file, and compares buffer sizes, exit code and message.
 */
#include "control/memory_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix_platform.h"

namespace sfx {
namespace {

// The work area's share: one paragraph less and set-up fails before any buffer is sized.
constexpr std::uint32_t kWorkParagraphs = 2514;

// Free memory is in paragraphs, buffer sizes in bytes; the sizes in a failing row are not
// compared.
struct Sizing {
  std::uint32_t freeAfterWorkArea;
  bool ok;
  std::uint16_t input;
  std::uint16_t output;
};

class SetUpMemory : public ::testing::TestWithParam<Sizing> {};

// Rewinding moves the offset the writer shares, so call this only once the run has finished
// printing.
std::string consoleOf(int fd) {
  std::string text;
  char buffer[256];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST_P(SetUpMemory, SizesBuffersFromFreeMemory) {
  const Sizing& c = GetParam();
  std::FILE* console = std::tmpfile();
  PosixPlatformOptions options;
  options.consoleOut = ::fileno(console);
  options.freeParagraphs = kWorkParagraphs + c.freeAfterWorkArea;
  {
    PosixPlatform platform(options);
    RunState run(platform);
    EXPECT_EQ(setUpMemory(run), c.ok);
    if (c.ok) {
      EXPECT_EQ(run.inputSize, c.input);
      EXPECT_EQ(run.outputSize, c.output);
      EXPECT_EQ(run.exitCode.value, 0);
    } else {
      EXPECT_EQ(run.exitCode.value, 2);
    }
  }
  EXPECT_EQ(consoleOf(::fileno(console)), c.ok ? "" : "Insufficient Memory\r\n");
  std::fclose(console);
}

// With 878, input gets half, 439, less a reserve of 375: 64 paragraphs, or 1024 bytes, the
// minimum. Output gets the remaining 814 less 375, 7024 bytes, rounded down to 6656. With 877, the
// half is 438 and 1008 bytes is too few.
INSTANTIATE_TEST_SUITE_P(FreeParagraphs, SetUpMemory,
                         ::testing::Values(Sizing{0, false, 0, 0},
                                           Sizing{749, false, 0, 0},
                                           Sizing{877, false, 0, 0},
                                           Sizing{878, true, 1024, 6656},
                                           Sizing{1000, true, 1536, 8192},
                                           Sizing{8877, true, 64512, 65024},
                                           Sizing{8878, true, 65024, 65024},
                                           Sizing{100000, true, 65024, 65024}));

TEST(SetUpMemory, WorkAreaThatDoesNotFitIsReported) {
  PosixPlatformOptions options;
  options.freeParagraphs = kWorkParagraphs - 1;
  std::FILE* console = std::tmpfile();
  options.consoleOut = ::fileno(console);
  {
    PosixPlatform platform(options);
    RunState run(platform);
    EXPECT_FALSE(setUpMemory(run));
    EXPECT_EQ(run.exitCode.value, 2);
  }
  EXPECT_EQ(consoleOf(::fileno(console)), "Insufficient Memory\r\n");
  std::fclose(console);
}

TEST(AllocateBuffer, SizeIsAMultipleOf512WithinBounds) {
  for (std::uint32_t free = 0; free < 10000; free += 7) {
    PosixPlatformOptions options;
    options.freeParagraphs = free;
    std::FILE* console = std::tmpfile();
    options.consoleOut = ::fileno(console);
    PosixPlatform platform(options);
    RunState run(platform);
    Buffer b = allocateBuffer(run, 2);
    // Size 0 means no buffer was granted, so the bounds don't apply.
    if (b.size != 0) {
      EXPECT_EQ(b.size % 512, 0u);
      EXPECT_GE(b.size, 1024u);
      EXPECT_LE(b.size, 65024u);
      // At least 375 paragraphs of the divided share stay free.
      EXPECT_GE(free / 2 - b.size / 16, 375u);
    }
    std::fclose(console);
  }
}

}  // namespace
}  // namespace sfx
