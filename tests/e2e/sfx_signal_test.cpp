// The self-extractor interrupted or killed while it writes a member, and
// with its console gone: no partly written file may stay behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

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

// A kill, which no program can see coming (on Windows, End task or a closed
// console window; wine ends the program so for SIGKILL), leaves no file
// being written behind: on Linux it has no name, on Windows the system
// removes it when the process's handles close.
TEST(SfxSignals, AKillWhileWritingLeavesNoPartialFile) {
  SfxFixture f(writeArchive({storedMember("SMALL.TXT", bytesOfText("small")), storedMember("LARGE.BIN", largeContent())}));
  int console = -1;
  const pid_t pid = start(f / "TEST.EXE", f.path(), console);
  ASSERT_GT(pid, 0);
  const bool started = awaitText(console, "Expanding out\\LARGE.BIN \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0"
                                          "\b\b\b\b\b\b\b\b\b\b\xDB");
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(console);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // Wine's server closes the handles of a process it has seen end a moment
  // after the process itself has gone.
  std::map<std::string, std::string> files = listTree(f / "out");
  for (int i = 0; i < 50 && files.size() > 1; ++i) {
    ::usleep(100000);
    files = listTree(f / "out");
  }
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(files.count("SMALL.TXT"), 1u);
}

// Runs `argv` in `dir` (through the runner of the programs under test, if
// any) with its console on a pipe and interrupts it once its console has
// shown `members` members starting. The console is written in pieces of some
// kilobytes, so the interrupt lands somewhere in the members after those.
// Returns true when the interrupt ended the process: by the signal, or for a
// Windows program, as Windows ends one on Ctrl-C.
bool interruptAfter(std::vector<std::string> argv, const std::string& dir, int members) {
  const char* runner = std::getenv("SFX_TEST_RUNNER");
  if (runner != nullptr && runner[0] != '\0') argv.insert(argv.begin(), runner);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(fds[1], 1);
    ::dup2(null, 2);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string seen;
  std::size_t counted = 0, from = 0;
  bool sent = false;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (sent) continue;  // drained, so that the program never waits on its console
    seen.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = seen.find("Expanding ", from)) != std::string::npos; from = at + 1) ++counted;
    if (counted >= static_cast<std::size_t>(members)) {
      ::kill(pid, SIGINT);
      sent = true;
    }
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (programsAreWindows()) return WIFEXITED(status) && WEXITSTATUS(status) == 0x3A;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
}

TEST(SfxSignals, InterruptsAtAnyMomentLeaveNothingBehind) {
  // Many one-byte members, so that most of the run is spent creating and
  // placing files: an interrupt at any moment lands in that work. The
  // program and sfxtool extract, into an empty folder and over files that
  // were there before.
  // Wine makes files at some hundred a second: under it, fewer runs of fewer
  // members keep the suite's time in bounds.
  const int kMembers = programsAreWindows() ? 100 : 400;
  const int kInterrupts = programsAreWindows() ? 4 : 10;
  std::vector<tool::MemberSpec> members;
  std::set<std::string> names;
  for (int i = 0; i < kMembers; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.TXT", i);
    members.push_back(storedMember(name, {static_cast<std::uint8_t>('a' + i % 26)}));
    names.insert(name);
  }
  SfxFixture f(writeArchive(members));
  const std::string tool = sfxtoolProgram();
  struct Variant {
    const char* label;
    std::vector<std::string> argv;
    bool before;  // the folder holds every member's file already
  };
  const Variant variants[] = {
      {"program", {f / "TEST.EXE", "out"}, false},
      {"program /W", {f / "TEST.EXE", "/W", "out"}, true},
      {"extract", {tool, "extract", f / "TEST.EXE", "-d", "out"}, false},
      {"extract --overwrite", {tool, "extract", f / "TEST.EXE", "-d", "out", "--overwrite"}, true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.label);
    int interrupted = 0;
    for (int i = 0; i < kInterrupts; ++i) {
      std::filesystem::remove_all(f / "out");
      ::mkdir((f / "out").c_str(), 0777);
      if (v.before) {
        for (const std::string& name : names) writeFile(f / ("out/" + name), "before");
      }
      // Spread over the first four fifths of the run, ahead of the part
      // that the console may still hold.
      const int after = kMembers * (2 * i + 1) * 4 / (10 * kInterrupts);
      interrupted += interruptAfter(v.argv, f.path(), after);
      // Every file there is a member's, whole, or the one from before.
      for (const auto& [name, content] : listTree(f / "out")) {
        ASSERT_EQ(names.count(name), 1u) << "left behind: " << name << ", interrupted after " << after;
        if (v.before && content == "before") continue;
        const int index = std::stoi(name.substr(1, 4));
        EXPECT_EQ(content, std::string(1, static_cast<char>('a' + index % 26))) << name;
      }
    }
    EXPECT_GE(interrupted, kInterrupts - 1) << "the runs ended before the interrupts came";
  }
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
