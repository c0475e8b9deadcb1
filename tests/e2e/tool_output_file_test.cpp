// The file that sfxtool create and join write, run as processes: written
// beside OUT and put in its place only once complete, so that an interrupt
// leaves nothing behind; an OUT that is not a regular file is refused, and
// so is one that is not a self-extracting file or an archive, without -f;
// a --map never takes the place of OUT or of an input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace sfx::test {
namespace {

// Takes its arguments by value because the program's path is put in front of them. The tool runs
// inside `dir`, so tests give bare names such as OUT.EXE and find them unchanged in its messages.
ProcessResult sfxtool(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), SFXTOOL_BIN);
  return runProcess(args, dir.path());
}

// Uses lstat, not stat, so that a link counts as a link and not as what it points to. 0 means
// nothing is there, which equals none of the S_IF kinds expected below.
mode_t kindOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(ToolOutputFile, AnOutputThatIsNotARegularFileIsRefused) {
  struct Case {
    const char* label;
    // A plain function pointer, so the lambdas given for it can capture nothing. A failed
    // ASSERT_EQ in one returns from that lambda only, and the test goes on.
    void (*make)(const TempDir& dir);
    mode_t kind;
  };
  const Case cases[] = {
      {"folder", [](const TempDir& d) { ::mkdir((d / "OUT.EXE").c_str(), 0777); }, S_IFDIR},
      {"link to a file", [](const TempDir& d) { ASSERT_EQ(::symlink("target.txt", (d / "OUT.EXE").c_str()), 0); },
       S_IFLNK},
      {"dangling link", [](const TempDir& d) { ASSERT_EQ(::symlink("nowhere", (d / "OUT.EXE").c_str()), 0); },
       S_IFLNK},
      {"fifo", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "OUT.EXE").c_str(), 0666), 0); }, S_IFIFO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir / "A.TXT", "a");
    writeFile(dir / "target.txt", "the link's target");
    ASSERT_EQ(sfxtool(dir, {"create", "ARCHIVE.BIN", "A.TXT", "--bare"}).exitCode, 0);
    c.make(dir);
    // Both commands meet the same OUT.EXE in turn, so the second one also relies on the first
    // having left it in place.
    const std::vector<std::vector<std::string>> commands = {{"create", "OUT.EXE", "A.TXT"},
                                                            {"join", "ARCHIVE.BIN", "OUT.EXE"}};
    for (const std::vector<std::string>& command : commands) {
      const ProcessResult r = sfxtool(dir, command);
      EXPECT_EQ(r.exitCode, 2) << command[0];
      EXPECT_NE(r.err.find("cannot write OUT.EXE"), std::string::npos) << r.err;
      // Kind and target are checked separately: renaming a new file over the link would leave
      // target.txt intact and still lose the link, while writing through the link would keep the
      // link and change target.txt.
      EXPECT_EQ(kindOf(dir / "OUT.EXE"), c.kind) << command[0];
      EXPECT_EQ(readFile(dir / "target.txt"), "the link's target");
      // Opening the dangling link for writing with creation allowed would make this file.
      EXPECT_FALSE(fileExists(dir / "nowhere"));
    }
  }
}

TEST(ToolOutputFile, AnOutputThatIsNotASelfExtractingFileIsReplacedOnlyWithForce) {
  struct Case {
    const char* label;
    const char* before;
    bool earlier;   // OUT is an earlier self-extracting file instead
    bool replaced;  // without -f
  };
  // The literal "\x7F" "ELF" is split because E is a hex digit, and unsplit the escape would run
  // on as \x7FE.
  const Case cases[] = {
      {"text", "keep me\n", false, false},
      {"an executable of another kind", "\x7F" "ELF\x02\x01\x01", false, false},
      {"an earlier self-extracting file", "", true, true},
      {"an empty file", "", false, true},
  };
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      for (const char* command : {"create", "join"}) {
        SCOPED_TRACE(std::string(c.label) + " " + command + (force ? " -f" : ""));
        TempDir dir;
        writeFile(dir / "A.TXT", "a");
        ASSERT_EQ(sfxtool(dir, {"create", "ARCHIVE.BIN", "A.TXT", "--bare"}).exitCode, 0);
        // Becomes the exact bytes OUT.EXE holds before the run, either the case's text or the
        // earlier file read back below, so that a refusal can be checked against them.
        std::string before = c.before;
        if (c.earlier) {
          ASSERT_EQ(sfxtool(dir, {"create", "OUT.EXE", "ARCHIVE.BIN"}).exitCode, 0);
          before = readFile(dir / "OUT.EXE");
        }
        writeFile(dir / "OUT.EXE", before);
        std::vector<std::string> args = std::string(command) == "create"
                                            ? std::vector<std::string>{"create", "OUT.EXE", "A.TXT"}
                                            : std::vector<std::string>{"join", "ARCHIVE.BIN", "OUT.EXE"};
        if (force) args.push_back("-f");
        const ProcessResult r = sfxtool(dir, args);
        if (c.replaced || force) {
          EXPECT_EQ(r.exitCode, 0) << r.err;
          EXPECT_EQ(sfxtool(dir, {"test", "OUT.EXE"}).exitCode, 0);
        } else {
          EXPECT_EQ(r.exitCode, 2);
          EXPECT_EQ(r.err, "sfxtool: cannot write OUT.EXE: it exists and is not a self-extracting file or an "
                           "archive; nothing written (-f replaces it)\n");
          EXPECT_EQ(readFile(dir / "OUT.EXE"), before);
          // A.TXT, ARCHIVE.BIN and OUT.EXE; a temporary file left beside OUT would be a fourth.
          EXPECT_EQ(listTree(dir.path()).size(), 3u);
        }
      }
    }
  }
}

TEST(ToolOutputFile, AMapThatNamesOutOrAnInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;  // behind "create --short-names"
    const char* message;
  };
  // The paths with "DIR/.." and "./" differ as text from the names they clash with, so comparing
  // strings would miss them. NEW.EXE does not exist yet either, so it cannot be recognised by
  // looking at a file on disk.
  const Case cases[] = {
      {{"OLD.EXE", "DIR", "--map", "OLD.EXE"}, "--map OLD.EXE names OUT, the file being made; nothing written"},
      {{"NEW.EXE", "DIR", "--map", "DIR/../NEW.EXE"},
       "--map DIR/../NEW.EXE names OUT, the file being made; nothing written"},
      {{"NEW.EXE", "DIR/longer name.txt", "--map", "./DIR/longer name.txt"},
       "--map ./DIR/longer name.txt names the input DIR/longer name.txt; nothing written"},
      {{"NEW.EXE", "DIR", "keep.txt", "--map", "keep.txt"}, "--map keep.txt names the input keep.txt; nothing written"},
      {{"NEW.EXE", "DIR", "--map", "DIR"}, "cannot write DIR: it is a folder"},
      {{"NEW.EXE", "DIR", "--map", "nowhere/NEW.MAP"},
       "cannot write nowhere/NEW.MAP: the folder nowhere does not exist; nothing written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    ::mkdir((dir / "DIR").c_str(), 0777);
    writeFile(dir / "DIR/longer name.txt", "long");
    writeFile(dir / "keep.txt", "keep");
    // OLD.EXE is a real self-extracting file, which create replaces without -f, so in the first
    // case only the --map stands in the way.
    ASSERT_EQ(sfxtool(dir, {"create", "OLD.EXE", "keep.txt"}).exitCode, 0);
    const std::map<std::string, std::string> before = listTree(dir.path());
    std::vector<std::string> args{"create", "--short-names"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = sfxtool(dir, args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "sfxtool: " + std::string(c.message) + "\n");
    EXPECT_EQ(listTree(dir.path()), before);
  }
}

// Starts sfxtool with `args` in `dir`, all three streams on /dev/null.
pid_t startQuiet(const TempDir& dir, const std::vector<std::string>& args) {
  // `raw` points into these strings, so `argv` must stay unchanged until execv. The list is built
  // before the fork, leaving the child little but system calls.
  std::vector<std::string> argv{SFXTOOL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    // _exit skips the exit handlers and stdio buffers that the child copied from the test process,
    // which would otherwise run or be written twice.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  return pid;
}

TEST(ToolOutputFile, AnInterruptedCreateLeavesNothingBehind) {
  // Interrupts spread over the whole of a create: the folder then holds the
  // input and the OUT from before, or the input and the complete new OUT.
  TempDir dir;
  std::string data(12000000, '\0');
  // A fixed seed gives the same bytes on every run; the unsigned product wraps at 32 bits. Bits 16
  // to 23 are taken because the lowest bits of such a generator repeat after few steps. The first
  // x is 1103527590, shifted 16838, stored as C6h.
  std::uint32_t x = 1;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  writeFile(dir / "BIG.BIN", data);
  const std::vector<std::string> create = {"create", "OUT.EXE", "BIG.BIN", "--method", "2"};
  // This undisturbed run serves twice: its time spaces the interrupts, and its OUT is the one that
  // a finished run must match byte for byte.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(sfxtool(dir, create).exitCode, 0);
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string complete = readFile(dir / "OUT.EXE");
  // What OUT held before: an earlier self-extracting file, which create
  // replaces.
  std::string before;
  {
    // Made in a folder of its own, so that its A.TXT is not counted among the files checked below.
    TempDir earlier;
    writeFile(earlier / "A.TXT", "a");
    ASSERT_EQ(sfxtool(earlier, {"create", "OUT.EXE", "A.TXT"}).exitCode, 0);
    before = readFile(earlier / "OUT.EXE");
  }

  constexpr int kInterrupts = 10;
  for (int i = 0; i < kInterrupts; ++i) {
    // Put back each round, since the round before may have finished and left the new OUT.
    writeFile(dir / "OUT.EXE", before);
    const pid_t pid = startQuiet(dir, create);
    // Aims at the middle of each tenth of the measured time: for 2 seconds, 0.1 s in the first
    // round and 1.9 s in the last. If create has already ended, the signal does no harm, as the
    // process is not yet waited for and its pid cannot have been reused.
    std::this_thread::sleep_for(std::chrono::duration<double>(whole * (i + 0.5) / kInterrupts));
    ::kill(pid, SIGINT);
    // Filled but not looked at, because an interrupted and a finished run are both fine. The wait
    // itself matters: the folder is listed only once the process is gone.
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::map<std::string, std::string> files = listTree(dir.path());
    EXPECT_EQ(files.size(), 2u) << "interrupt " << i;
    ASSERT_EQ(files.count("OUT.EXE"), 1u);
    EXPECT_TRUE(files.at("OUT.EXE") == before || files.at("OUT.EXE") == complete) << "interrupt " << i;
    for (const auto& [name, content] : files) EXPECT_TRUE(name == "OUT.EXE" || name == "BIG.BIN") << name;
  }
}

}  // namespace
}  // namespace sfx::test
