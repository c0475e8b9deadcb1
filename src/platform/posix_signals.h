// The signals that end a program, as the POSIX layer takes them: a program
// that writes files removes what it has not finished before it ends, and
// holds the signals back while a name on the disk and its record disagree.
#pragma once

#include <signal.h>

#include <cstddef>

namespace sfx::posix {

// The signals that end a program which a user or the system may send while
// a file is written: an interrupt, a termination, a closed terminal, a quit.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
inline constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Sets what `signal` does: `handler`, SIG_IGN or SIG_DFL; a call it
// interrupts goes on. The action it had goes into `before` when given.
inline void setSignalAction(int signal, void (*handler)(int), struct sigaction* before = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, before);
}

// Called last by a handler of an ending signal, once it has done its part:
// the signal ends the process as it would have without the handler, once
// the handler returns.
inline void endAsSignalled(int signal) {
  setSignalAction(signal, SIG_DFL);
  ::raise(signal);
}

// The ending signals taken by a handler of the program's own, from take()
// until release() or its end; then each does what it did before.
class EndingSignalHandler {
 public:
  EndingSignalHandler() = default;
  ~EndingSignalHandler() { release(); }
  EndingSignalHandler(const EndingSignalHandler&) = delete;
  EndingSignalHandler& operator=(const EndingSignalHandler&) = delete;

  void take(void (*handler)(int)) {
    if (taken_) return;
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) setSignalAction(kEndingSignals[i], handler, &before_[i]);
    taken_ = true;
  }

  void release() {
    if (!taken_) return;
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) ::sigaction(kEndingSignals[i], &before_[i], nullptr);
    taken_ = false;
  }

 private:
  bool taken_ = false;
  struct sigaction before_[kEndingSignalCount];
};

}  // namespace sfx::posix
