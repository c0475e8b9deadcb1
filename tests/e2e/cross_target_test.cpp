// Self-extracting files made on one system for the other: the Linux sfxtool
// making a Windows file, the Windows sfxtool a Linux one. Each expands with
// the same console bytes, files and dates as the file made for the system
// the tool runs on. These need both systems' programs, so they run with the
// Windows programs under test (under wine); the Linux programs are this
// build's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "support/test_support.h"
#include "tool/create/dos_time.h"

namespace sfx::test {
namespace {

// A folder "in" of three files with set times, in `dir`.
void writeInputs(const TempDir& dir) {
  ::mkdir((dir / "in").c_str(), 0755);
  writeFile(dir / "in/HELLO.TXT", "Hello\r\n");
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 37) + " of a text that repeats\r\n";
  writeFile(dir / "in/TEXT.TXT", text);
  std::string binary(5000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 2654435761u) >> 11);
  writeFile(dir / "in/DATA.BIN", binary);
  const std::time_t when = tool::fromDosDateTime({(44 << 9) | (3 << 5) | 9, (10 << 11) | (20 << 5) | 15});
  for (const char* name : {"in/HELLO.TXT", "in/TEXT.TXT", "in/DATA.BIN"}) {
    utimbuf times{when, when};
    ::utime((dir / name).c_str(), &times);
  }
}

struct Expanded {
  ProcessResult run;
  std::map<std::string, std::string> files;
  std::map<std::string, std::time_t> times;
};

// Runs the self-extracting file `exe` into "out" of its folder: through the
// runner when it is a Windows file, as it is when it is a Linux one.
Expanded expand(const TempDir& dir, const std::string& exe, bool windows) {
  Expanded e;
  e.run = windows ? runProgram({dir / exe, "out"}, dir.path()) : runProcess({dir / exe, "out"}, dir.path());
  e.files = listTree(dir / "out");
  for (const auto& [name, content] : e.files) e.times[name] = modificationTime(dir / ("out/" + name));
  return e;
}

void expectAlike(const Expanded& made, const Expanded& native) {
  EXPECT_EQ(made.run.exitCode, 0) << made.run.out << made.run.err;
  EXPECT_EQ(made.run.out, native.run.out);
  EXPECT_EQ(made.files, native.files);
  EXPECT_EQ(made.times, native.times);
  EXPECT_EQ(made.files.size(), 3u);
}

TEST(CrossTarget, LinuxToolMakesWindowsFiles) {
  if (!programsAreWindows()) GTEST_SKIP() << "needs the Windows programs, run under wine";
  TempDir forWindows, forLinux;
  writeInputs(forWindows);
  writeInputs(forLinux);
  ASSERT_EQ(runProcess({SFXTOOL_BIN, "create", "--target", "windows", "SETUP.EXE", "in"}, forWindows.path()).exitCode,
            0);
  ASSERT_EQ(runProcess({SFXTOOL_BIN, "create", "SETUP.EXE", "in"}, forLinux.path()).exitCode, 0);
  expectAlike(expand(forWindows, "SETUP.EXE", true), expand(forLinux, "SETUP.EXE", false));

  // The Linux tool reads what it made for Windows, and the Windows tool too.
  const ProcessResult listed = runProcess({SFXTOOL_BIN, "list", "SETUP.EXE", "--json"}, forWindows.path());
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("\"kind\": \"self-extractor\""), std::string::npos) << listed.out;
  const ProcessResult tested = runProgram({sfxtoolProgram(), "test", "SETUP.EXE"}, forWindows.path());
  EXPECT_EQ(tested.exitCode, 0);
  EXPECT_EQ(tested.out.substr(tested.out.rfind("Tested")), "Tested 3 members: 3 OK.\n");
}

TEST(CrossTarget, WindowsToolMakesLinuxFiles) {
  if (!programsAreWindows()) GTEST_SKIP() << "needs the Windows programs, run under wine";
  TempDir forLinux, forWindows;
  writeInputs(forLinux);
  writeInputs(forWindows);
  ASSERT_EQ(runProgram({sfxtoolProgram(), "create", "--target", "linux", "SETUP", "in"}, forLinux.path()).exitCode, 0);
  ASSERT_EQ(runProgram({sfxtoolProgram(), "create", "SETUP.EXE", "in"}, forWindows.path()).exitCode, 0);
  // Windows keeps no mode bits: the file is made runnable where it runs.
  ::chmod((forLinux / "SETUP").c_str(), 0755);
  expectAlike(expand(forLinux, "SETUP", false), expand(forWindows, "SETUP.EXE", true));
}

TEST(CrossTarget, TheStubMustBeForTheTargetNamed) {
  if (!programsAreWindows()) GTEST_SKIP() << "needs the Windows programs, run under wine";
  TempDir dir;
  writeInputs(dir);
  const ProcessResult wrong =
      runProcess({SFXTOOL_BIN, "create", "--target", "linux", "--stub", sfxImage(), "X.EXE", "in"}, dir.path());
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("is a program for windows, not for linux"), std::string::npos) << wrong.err;
  EXPECT_FALSE(fileExists(dir / "X.EXE"));
  const ProcessResult right =
      runProcess({SFXTOOL_BIN, "create", "--target", "windows", "--stub", sfxImage(), "X.EXE", "in"}, dir.path());
  EXPECT_EQ(right.exitCode, 0) << right.err;
}

}  // namespace
}  // namespace sfx::test
