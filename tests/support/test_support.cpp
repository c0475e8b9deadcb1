/*
 * Gives tests their temporary folders, file helpers and a way to run programs and collect what
 * they print. runProgram puts the configured runner, if there is one, in front of the command and
 * hands over to runProcess, which forks the child and lets pump move all three streams at once
 * under one deadline. Environment variables choose the programs under test and say whether they
 * are Windows ones, which also decides how paths are translated.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool/create/stub_image.h"
#include "tool/image/stub_record.h"

namespace sfx::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "sfxtest.XXXXXX").string();
  // mkdtemp replaces the six X's inside pattern itself, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code forms are used so that a failed cleanup does not throw out of a destructor.
  std::error_code ec;
  // Tests make files read-only on purpose; give write access back first so
  // that the removal does not stop at them.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Changing permissions follows a link and could alter a file outside the folder, so links are
    // left out. A folder gets its access back before the iterator steps into it.
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& rel) const { return path_ + "/" + rel; }

namespace {

constexpr int kTimeoutSeconds = 60;

// Keeps the other flags of the descriptor. pump needs this: a blocking write to a child that is
// itself stuck on a full output pipe would leave both waiting forever.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Pumps `input` into the child's stdin and drains its stdout and stderr until
// both are at their end or the deadline passes. Returns false on timeout.
bool pump(int inFd, int outFd, int errFd, const std::string& input, ProcessResult& result) {
  std::size_t written = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  // The end of both outputs ends the loop, even when some input is still unwritten.
  while (outFd >= 0 || errFd >= 0) {
    // Closing the pipe is what gives the child its end of input; with an empty input this happens
    // on the first pass.
    if (inFd >= 0 && written == input.size()) {
      ::close(inFd);
      inFd = -1;
    }
    // A closed stream keeps its place as -1, which poll passes over with revents 0, so the indexes
    // below stay fixed.
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    // Worked out anew on each pass, so a child that keeps printing cannot push the deadline back.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (inFd >= 0) ::close(inFd);
      return false;
    }
    int ready = ::poll(fds, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    int* readFds[2] = {&outFd, &errFd};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up may come alone, and only the read that
      // follows shows the end of the stream.
      if (*readFds[i] < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = ::read(*readFds[i], buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(*readFds[i]);
        *readFds[i] = -1;
      }
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
      if (n > 0) {
        // A pipe may take just a part: if 65536 of 100000 bytes go, the next write offers the
        // other 34464.
        written += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        // The child closed its stdin (EPIPE): the rest of the input is dropped.
        ::close(inFd);
        inFd = -1;
        written = input.size();
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (outFd >= 0) ::close(outFd);
  if (errFd >= 0) ::close(errFd);
  return true;
}

}  // namespace

// argv[0] must be a path, as execv does not search PATH; a relative one is resolved from cwd,
// since the child changes folder first.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::string& input,
                         bool closeStdin, void (*inChild)()) {
  if (argv.empty()) throw std::invalid_argument("runProcess needs a program");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int inPipe[2], outPipe[2], errPipe[2];
  // O_CLOEXEC drops the child's spare pipe ends at exec. If it kept the writing end of its own
  // stdin, it would never see the end of its input. The copies dup2 makes on 0, 1 and 2 do not
  // carry the flag.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // A write to a child that has gone must fail with EPIPE, not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // A failure before the program starts can only be told through the exit code: 126 for the
    // folder, 127 for the exec.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    // Runs with the streams and the folder already in place, so it can change what the program
    // inherits.
    if (inChild) inChild();
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  setNonBlocking(inPipe[1]);
  setNonBlocking(outPipe[0]);
  setNonBlocking(errPipe[0]);

  ProcessResult result{0, "", ""};
  const std::string none;
  // closeStdin drops the input and gives the child a pipe at its end, not a missing descriptor.
  bool finished = pump(inPipe[1], outPipe[0], errPipe[0], closeStdin ? none : input, result);
  if (!finished) ::kill(pid, SIGKILL);
  int status = 0;
  // Needed after a kill too, or the child would stay as a zombie; a wait broken off by a signal is
  // taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed at the deadline by SIGKILL, signal 9, reports 137.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

namespace {

// A variable that is set but empty counts as unset.
std::string fromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

}  // namespace

std::string sfxImage() { return fromEnvironment("SFX_TEST_SFX", SFX_BIN); }

std::string sfxtoolProgram() { return fromEnvironment("SFX_TEST_SFXTOOL", SFXTOOL_BIN); }

bool programsAreWindows() { return fromEnvironment("SFX_TEST_SYSTEM", "") == "windows"; }

ProcessResult runProgram(const std::vector<std::string>& argv, const std::string& cwd, const std::string& input,
                         bool closeStdin) {
  const std::string runner = fromEnvironment("SFX_TEST_RUNNER", "");
  if (runner.empty()) return runProcess(argv, cwd, input, closeStdin);
  // The runner becomes the program and the old argv[0] its first argument, with the rest following
  // in order.
  std::vector<std::string> through{runner};
  through.insert(through.end(), argv.begin(), argv.end());
  return runProcess(through, cwd, input, closeStdin);
}

// Wine shows the root folder as drive Z:, so "/tmp/x/A.TXT" becomes "Z:\tmp\x\A.TXT". Relative
// paths are returned unchanged.
std::string programPath(const std::string& path) {
  if (!programsAreWindows() || path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// Lets one expected text with forward slashes serve both systems; every backslash is turned, not
// just those in paths.
std::string withSlashes(const std::string& message) {
  std::string text = message;
  if (programsAreWindows()) std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// lstat does not follow links, so a link whose target is gone still counts as existing, and so
// does a folder.
bool fileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, because small contents may sit in the stream's buffer until then and fail
  // only when flushed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

std::string stringOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string writeSelfExtractor(const std::string& path, const std::vector<std::uint8_t>& archive,
                               const std::string& selfName) {
  std::vector<std::uint8_t> file = tool::joinStub(tool::loadStubImage(sfxImage()), archive, selfName);
  writeFile(path, stringOf(file));
  if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + path);
  return path;
}

std::map<std::string, std::string> listTree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      // Keys are relative with forward slashes, such as "out/A.TXT". Folders get no entry, so an
      // empty one leaves no trace in the map.
      tree[fs::relative(entry.path(), dir).generic_string()] = readFile(entry.path().string());
    }
  }
  return tree;
}

// Follows links, unlike fileExists, and gives whole seconds.
std::time_t modificationTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st.st_mtime;
}

}  // namespace sfx::test
