// The self-extractor interrupted or killed while it writes a member, and
// with its console gone: no partly written file may stay behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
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

// Makes a pipe for a program's console that holds the program at its
// console once the test stops reading it: in packet mode every write is a
// packet of its own, and with room for one packet a write waits until the
// one before it has been read. A program whose console is no longer read has
// drawn at most one more piece of its console when it stops, so it cannot
// finish its run before a signal sent to it has come through, however late
// that is. Under wine it can be late: Ctrl-C comes on a thread that starts
// for it, while the program's own thread goes on writing.
bool makeConsolePipe(int fds[2]) {
  if (::pipe2(fds, O_DIRECT) != 0) return false;
  // Rounded up to the smallest size a pipe has: one page, room for one packet.
  if (::fcntl(fds[1], F_SETPIPE_SZ, 1) > 0) return true;
  ::close(fds[0]);
  ::close(fds[1]);
  return false;
}

// Starts `exe out` in `dir` (through the runner of the programs under test,
// if any) with its console on a pipe that holds it (see makeConsolePipe);
// returns the pid and the pipe's reading end.
pid_t start(const std::string& exe, const std::string& dir, int& console) {
  int fds[2];
  if (!makeConsolePipe(fds)) return -1;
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
    char buffer[PIPE_BUF];  // a whole packet
    const ssize_t n = ::read(console, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

// Waits for the process `pid` to end, 30 s at most, and returns its status.
// One still there then (held at its console, with no signal come through)
// is killed, and its status says so.
int awaitExit(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    ::usleep(100000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return status;
}

// The files below `dir` once an ended program's temporary files have gone.
// A Windows program's temporary file is marked for removal from its start,
// and goes as its handle closes. Wine's server closes the handles of a
// process it has seen end a moment after the process itself has gone, and
// later still on a busy machine: a listing taken at once may still show the
// file, or lose it while reading it. Waits up to 5 s for every ".partial"
// name to go before the files are read.
std::map<std::string, std::string> listTreeOnceEnded(const std::string& dir) {
  const auto hasTemporary = [&dir] {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator i(dir, error), end; !error && i != end; i.increment(error)) {
      const std::string name = i->path().filename().string();
      if (name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0) return true;
    }
    return false;
  };
  for (int i = 0; i < 50 && hasTemporary(); ++i) ::usleep(100000);
  return listTree(dir);
}

TEST(SfxSignals, InterruptWhileWritingLeavesNoPartialFile) {
  SfxFixture f(writeArchive({storedMember("SMALL.TXT", bytesOfText("small")), storedMember("LARGE.BIN", largeContent())}));
  int console = -1;
  const pid_t pid = start(f / "TEST.EXE", f.path(), console);
  ASSERT_GT(pid, 0);
  // The first cell of the large member's bar is drawn once a tenth of it is
  // written: the member's file is open then, and stays open, as the console
  // is read no more.
  const bool started = awaitText(console, "Expanding out\\LARGE.BIN \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0"
                                          "\b\b\b\b\b\b\b\b\b\b\xDB");
  // Windows has no termination a program could see; its interrupt is Ctrl-C,
  // which wine gives the program for SIGINT. The program then ends as
  // Windows ends one on Ctrl-C, with STATUS_CONTROL_C_EXIT (C000013Ah), of
  // which a process here sees the low byte.
  const bool windows = programsAreWindows();
  ::kill(pid, windows ? SIGINT : SIGTERM);
  const int status = awaitExit(pid);
  ::close(console);
  ASSERT_TRUE(started);
  if (windows) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0x3A);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
  const auto files = listTreeOnceEnded(f / "out");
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
  const auto files = listTreeOnceEnded(f / "out");
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(files.count("SMALL.TXT"), 1u);
}

// Runs `argv` in `dir` (through the runner of the programs under test, if
// any) with its console on a pipe that holds it (see makeConsolePipe), and
// interrupts it once its console has shown `members` members starting. The
// console is written in pieces (of some kilobytes on Linux), so the interrupt
// lands somewhere in the members after those. The console is read on, so
// that the program does not wait on it, until it has shown `holdAt` members
// starting; from there on it is read no more, so that the program cannot end
// before the interrupt has come through.
// Returns true when the interrupt ended the process: by the signal, or for a
// Windows program, as Windows ends one on Ctrl-C.
bool interruptAfter(std::vector<std::string> argv, const std::string& dir, int members, int holdAt) {
  const char* runner = std::getenv("SFX_TEST_RUNNER");
  if (runner != nullptr && runner[0] != '\0') argv.insert(argv.begin(), runner);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (!makeConsolePipe(fds)) return false;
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
  char buffer[PIPE_BUF];  // a whole packet
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    seen.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = seen.find("Expanding ", from)) != std::string::npos; from = at + 1) ++counted;
    if (!sent && counted >= static_cast<std::size_t>(members)) {
      ::kill(pid, SIGINT);
      sent = true;
    }
    if (sent && counted >= static_cast<std::size_t>(holdAt)) break;
  }
  // Closed only once the process has gone: a program writing to a pipe with
  // no reader would end for that.
  const int status = awaitExit(pid);
  ::close(fds[0]);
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
      // that the console may still hold. The first comes once the console
      // is read no more: the program may be waiting on it by then, which an
      // interrupt ends as well.
      const int after = kMembers * (2 * i + 1) * 4 / (10 * kInterrupts);
      interrupted += interruptAfter(v.argv, f.path(), after, i == 0 ? after : kMembers - 3);
      // Every file there is a member's, whole, or the one from before.
      for (const auto& [name, content] : listTreeOnceEnded(f / "out")) {
        ASSERT_EQ(names.count(name), 1u) << "left behind: " << name << ", interrupted after " << after;
        if (v.before && content == "before") continue;
        const int index = std::stoi(name.substr(1, 4));
        EXPECT_EQ(content, std::string(1, static_cast<char>('a' + index % 26))) << name;
      }
    }
    EXPECT_EQ(interrupted, kInterrupts) << "runs that the interrupt did not end";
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
