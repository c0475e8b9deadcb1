/*
 * Runs a program on a new pseudo-terminal and lets a test read its screen and type keys. The
 * constructor starts the child, awaitText and wait gather its output into shown_ through readSome,
 * and type writes to the same master side. The slave side stays open here as well, so the settings
 * can still be asked for after the program has ended.
 */
#include "support/terminal_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace sfx::test {

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

}  // namespace

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv, const std::string& cwd,
                                 const std::vector<std::string>& environment) {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  termios settings{};
  ::tcgetattr(slave_, &settings);
  settings.c_oflag &= static_cast<tcflag_t>(~OPOST);
  ::tcsetattr(slave_, TCSANOW, &settings);
  // Taken after OPOST is cleared, so it matches what the program finds at its start.
  initial_ = settings;

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // setsid comes first, because only a session leader without a terminal can take this one as its
  // controlling terminal.
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(slave_, fd);
    ::close(master_);
    ::close(slave_);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
}

TerminalProcess::~TerminalProcess() {
  // Once wait has set status_, the child is reaped and its pid may belong to another process, so
  // it must not be killed.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(master_);
  ::close(slave_);
}

bool TerminalProcess::readSome(int milliseconds) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, milliseconds) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  shown_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool TerminalProcess::awaitText(const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // Searches everything shown since the start: a text that has already appeared once is found at
  // once, without waiting for a second showing.
  while (shown_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    readSome(100);
  }
  return true;
}

bool TerminalProcess::awaitKeyRead() {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // The slave side shows the settings the program has made; a change sends no notice, hence the
  // polling.
  while ((settings().c_lflag & ECHO) != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void TerminalProcess::type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type at the terminal");
  }
}

int TerminalProcess::wait() {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    // Output is drained during the wait, since a program blocked on a full terminal would never
    // end.
    readSome(20);
  }
  // Picks up what was written between the last read and the exit.
  while (readSome(0)) {
  }
  // A program ended by SIGINT, signal 2, gives 130. Setting status_ also tells the destructor that
  // nothing is left to kill.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

termios TerminalProcess::settings() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

}  // namespace sfx::test
