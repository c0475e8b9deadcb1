// The self-extractor interrupted while it writes a member, and with its
// console gone: no partly written file may stay behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "e2e/sfx_helpers.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

std::vector<std::uint8_t> largeContent() {
  std::vector<std::uint8_t> v(30000000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  return v;
}

// Starts `exe out` in `dir` (through the runner of the programs under test,
// if any) with its console on a pipe; returns the pid and the pipe's reading
// end.
pid_t start(const std::string& exe, const std::string& dir, int& console) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const char* runner = std::getenv("SFX_TEST_RUNNER");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (runner != nullptr && runner[0] != '\0') {
      ::execl(runner, runner, exe.c_str(), "out", static_cast<char*>(nullptr));
    } else {
      ::execl(exe.c_str(), exe.c_str(), "out", static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(fds[1]);
  console = fds[0];
  return pid;
}

// Reads the console until `text` has appeared, or 30 s have passed.
bool awaitText(int console, const std::string& text) {
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{console, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(console, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SfxSignals, InterruptWhileWritingLeavesNoPartialFile) {
  SfxFixture f(writeArchive({storedMember("SMALL.TXT", bytesOfText("small")), storedMember("LARGE.BIN", largeContent())}));
  int console = -1;
  const pid_t pid = start(f / "TEST.EXE", f.path(), console);
  ASSERT_GT(pid, 0);
  // The first cell of the large member's bar is drawn once a tenth of it is
  // written: the member's file is open then.
  const bool started = awaitText(console, "Expanding out\\LARGE.BIN \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0"
                                          "\b\b\b\b\b\b\b\b\b\b\xDB");
  // Windows has no termination a program could see; its interrupt is Ctrl-C,
  // which wine gives the program for SIGINT. The program then ends as
  // Windows ends one on Ctrl-C, with STATUS_CONTROL_C_EXIT (C000013Ah), of
  // which a process here sees the low byte.
  const bool windows = programsAreWindows();
  ::kill(pid, windows ? SIGINT : SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(console);
  ASSERT_TRUE(started);
  if (windows) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0x3A);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
  const auto files = listTree(f / "out");
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(files.count("SMALL.TXT"), 1u);
}

TEST(SfxSignals, AConsoleThatGoesAwayDoesNotEndTheRun) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a")), storedMember("B.TXT", bytesOfText("b"))}));
  int console = -1;
  const pid_t pid = start(f / "TEST.EXE", f.path(), console);
  ASSERT_GT(pid, 0);
  ::close(console);  // nobody reads the console
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(f / "out/A.TXT"), "a");
  EXPECT_EQ(readFile(f / "out/B.TXT"), "b");
}

}  // namespace
}  // namespace sfx::test
