// A Windows program on a real console: wine gives a program whose standard
// handles are a terminal a console of its own, drawn on that terminal in the
// terminal's character set. The bar's cells then show as the characters they
// stand for, and a question takes one key, without Enter.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

struct ConsoleRun {
  int exitCode = -1;
  std::string screen;  // what the console drew on the terminal
};

// Runs `exe` with `arguments` in `dir` through the runner, its standard
// handles on a terminal whose character set is UTF-8; types `keys` once the
// terminal shows `prompt`.
ConsoleRun runOnConsole(const std::string& exe, const std::vector<std::string>& arguments, const std::string& dir,
                        const std::string& prompt = "", const std::string& keys = "") {
  ConsoleRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  const std::string slaveName = ::ptsname(master);
  std::vector<std::string> argv{std::getenv("SFX_TEST_RUNNER"), exe};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    if (slave < 0) ::_exit(125);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(slave);
    ::close(master);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  bool typed = keys.empty();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.screen.append(buffer, static_cast<std::size_t>(n));
    if (!typed && run.screen.find(prompt) != std::string::npos) {
      typed = ::write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  ::close(master);
  return run;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WindowsConsole, TheBarShowsAsTheCharactersItsBytesStandFor) {
  if (!programsAreWindows()) GTEST_SKIP() << "a console of Windows, under wine";
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  const ConsoleRun r = runOnConsole(f / "TEST.EXE", {"out"}, f.path());
  EXPECT_EQ(r.exitCode, 0) << r.screen;
  EXPECT_NE(r.screen.find("Expanding out\\A.TXT"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Finished."), std::string::npos) << r.screen;
  // The full cells, in UTF-8; never the code page's own bytes.
  EXPECT_GE(count(r.screen, "\u2588"), 10u) << r.screen;
  EXPECT_EQ(r.screen.find('\xDB'), std::string::npos);
  EXPECT_EQ(readFile(f / "out/A.TXT"), "a");
}

TEST(WindowsConsole, OnlyTextReachesItFromTheArchive) {
  if (!programsAreWindows()) GTEST_SKIP() << "a console of Windows, under wine";
  const std::string note = "Hello.\x1b]0;TITLE\x07\x1b[2J\x01 End.";
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}, {{kRecordNote, 0, bytesOfText(note)}}));
  const ConsoleRun r = runOnConsole(f / "TEST.EXE", {"/N", "out"}, f.path());
  EXPECT_EQ(r.exitCode, 0) << r.screen;
  EXPECT_NE(r.screen.find("Hello."), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("End."), std::string::npos) << r.screen;
  EXPECT_EQ(r.screen.find("TITLE"), std::string::npos) << r.screen;
}

TEST(WindowsConsole, ANoteLeftOpenHidesNeitherTheQuestionNorWhatFollows) {
  if (!programsAreWindows()) GTEST_SKIP() << "a console of Windows, under wine";
  // Hidden text set and a window title left open: on a console that obeyed
  // them, nothing after the note would show.
  const std::string note = "Note.\x1b[8m\x1b]0;";
  SfxFixture f(writeArchive({storedMember("IMPORT.DOC", bytesOfText("new"))}, {{kRecordNote, 0, bytesOfText(note)}}));
  ::mkdir((f / "out").c_str(), 0777);
  writeFile(f / "out/IMPORT.DOC", "old");
  const ConsoleRun r = runOnConsole(f / "TEST.EXE", {"/N", "out"}, f.path(), "[Y/N]:", "n");
  EXPECT_EQ(r.exitCode, 0) << r.screen;
  const std::size_t asked = r.screen.find("out\\IMPORT.DOC exists.  Overwrite it? [Y/N]:");
  ASSERT_NE(asked, std::string::npos) << r.screen;
  EXPECT_GT(asked, r.screen.find("Note.")) << r.screen;
  EXPECT_EQ(r.screen.find("\x1b[8m"), std::string::npos) << testing::PrintToString(r.screen);
  EXPECT_EQ(readFile(f / "out/IMPORT.DOC"), "old");
}

TEST(WindowsConsole, AQuestionTakesOneKeyWithoutEnter) {
  if (!programsAreWindows()) GTEST_SKIP() << "a console of Windows, under wine";
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("new"))}));
  ::mkdir((f / "out").c_str(), 0777);
  writeFile(f / "out/A.TXT", "old");
  // "x" is echoed and passed over, "y" answers: no Enter follows either.
  const ConsoleRun r = runOnConsole(f / "TEST.EXE", {"out"}, f.path(), "[Y/N]:", "xy");
  EXPECT_EQ(r.exitCode, 0) << r.screen;
  // The keys are echoed, and the member expanded, with no Enter ever typed.
  const std::size_t asked = r.screen.find("exists.  Overwrite it? [Y/N]:");
  ASSERT_NE(asked, std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Expanding out\\A.TXT", asked), std::string::npos) << r.screen;
  EXPECT_EQ(readFile(f / "out/A.TXT"), "new");
}

}  // namespace
}  // namespace sfx::test
