// The self-extractor image itself, as it ships: its size, that it needs
// nothing from the system it runs on, and that it behaves the same whatever
// C library it was built on where those libraries differ (local time, the
// terminal's character set).
#include <gtest/gtest.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "e2e/sfx_helpers.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

// Which image the build made: "musl", "glibc" (static) or "dynamic" (the
// sanitizer builds).
const std::string kImageKind = SFX_IMAGE_KIND;

// The program header types of an x86-64 ELF file.
std::vector<std::uint32_t> segmentTypes(const std::string& image) {
  std::vector<std::uint32_t> types;
  Elf64_Ehdr header;
  if (image.size() < sizeof header) return types;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return types;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::size_t at = header.e_phoff + i * header.e_phentsize;
    Elf64_Phdr segment;
    if (at + sizeof segment > image.size()) break;
    std::memcpy(&segment, image.data() + at, sizeof segment);
    types.push_back(segment.p_type);
  }
  return types;
}

TEST(SfxImage, LinksAgainstNothing) {
  if (kImageKind == "dynamic") GTEST_SKIP() << "sanitizer builds link the image dynamically";
  const std::vector<std::uint32_t> types = segmentTypes(readFile(SFX_BIN));
  ASSERT_FALSE(types.empty()) << "not an ELF image";
  for (std::uint32_t type : types) {
    EXPECT_NE(type, static_cast<std::uint32_t>(PT_INTERP)) << "the image names a program loader";
    EXPECT_NE(type, static_cast<std::uint32_t>(PT_DYNAMIC)) << "the image has dynamic links";
  }
  const ProcessResult ldd = runProcess({"/usr/bin/ldd", SFX_BIN}, "/");
  EXPECT_NE((ldd.out + ldd.err).find("not a dynamic executable"), std::string::npos) << ldd.out << ldd.err;
}

TEST(SfxImage, MuslImageFitsIn64KB) {
  if (kImageKind != "musl") GTEST_SKIP() << "the " << kImageKind << " image has no size limit";
  const std::size_t size = readFile(SFX_BIN).size();
  EXPECT_LE(size, 65536u) << "every self-extracting file carries this image";
}

// Sets TZ for the life of the object (for the processes it starts too), then
// puts back what was there.
class ZoneForTest {
 public:
  explicit ZoneForTest(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
  }
  ~ZoneForTest() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> old_;
};

constexpr std::uint16_t dosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t dosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(SfxImage, DatesAreLocalTimeOfTheZoneInTZ) {
  struct Stamp {
    const char* name;
    std::uint16_t date, time;
    std::time_t utc;  // the moment meant, seconds since 1970
  };
  // Central European time, written out so that no zone files are needed; the
  // clock changes at 01:00 UTC.
  const Stamp stamps[] = {
      {"WINTER.TXT", dosDate(2025, 1, 2), dosTime(13, 14, 30), 1735820070},  // 12:14:30 UTC
      {"SUMMER.TXT", dosDate(2025, 7, 1), dosTime(12, 0, 0), 1751364000},    // 10:00 UTC
      {"SKIPPED.TXT", dosDate(2025, 3, 30), dosTime(2, 30, 0), 1743298200},  // read as 03:30, 01:30 UTC
      {"TWICE.TXT", dosDate(2025, 10, 26), dosTime(2, 30, 0), 1761438600},   // the first, 00:30 UTC
  };
  std::vector<tool::MemberSpec> members;
  for (const Stamp& s : stamps) members.push_back(storedMember(s.name, bytesOfText(s.name), s.date, s.time));
  SfxFixture f(writeArchive(members));
  ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const Stamp& s : stamps) EXPECT_EQ(modificationTime(f / "out" + "/" + s.name), s.utc) << s.name;
}

struct TerminalRun {
  int exitCode = -1;
  std::string out;
};

// Runs `exe out` in `dir` with its console on a terminal that passes bytes
// unchanged, and only `environment` as its environment.
TerminalRun runOnTerminal(const std::string& exe, const std::string& dir,
                          const std::vector<std::string>& environment) {
  TerminalRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  const std::string slaveName = ::ptsname(master);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    if (slave < 0) ::_exit(125);
    termios mode;
    ::tcgetattr(slave, &mode);
    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::close(slave);
    ::close(master);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("out"), nullptr};
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  // Everything the program writes, until its side of the terminal closes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  ::close(master);
  return run;
}

TEST(SfxImage, TerminalSeesTheBarInItsCharacterSet) {
  // A Windows program draws on a console, which wine renders in the
  // terminal's character set (windows_console_test.cpp).
  if (programsAreWindows()) GTEST_SKIP() << "the Linux image's rule; Windows has a console of its own";
  const std::string bytes = goodLine("out\\A.TXT");
  std::string utf8;
  for (char c : bytes) {
    if (c == '\xB0') {
      utf8 += "\u2591";
    } else if (c == '\xDB') {
      utf8 += "\u2588";
    } else {
      utf8 += c;
    }
  }
  struct Case {
    std::vector<std::string> environment;
    const std::string& expected;
  };
  const Case cases[] = {
      {{}, bytes},  // no locale named: the C locale
      {{"LANG=C.UTF-8"}, utf8},
      {{"LANG=en_US.UTF-8"}, utf8},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, bytes},
      {{"LANG=de_DE.ISO-8859-1"}, bytes},
  };
  for (const Case& c : cases) {
    SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
    const TerminalRun r = runOnTerminal(f / "TEST.EXE", f.path(), c.environment);
    std::string environment;
    for (const std::string& e : c.environment) environment += e + " ";
    EXPECT_EQ(r.exitCode, 0) << environment;
    EXPECT_EQ(r.out, c.expected) << environment;
  }
}

}  // namespace
}  // namespace sfx::test
