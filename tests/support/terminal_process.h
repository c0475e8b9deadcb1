// A program run on a pseudo-terminal of its own, as a user at a terminal
// runs it: its standard input, output and error are the terminal, which is
// its controlling terminal, so that a typed Ctrl-C interrupts it.
#pragma once

#include <termios.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace sfx::test {

class TerminalProcess {
 public:
  // Starts argv[0] with the arguments argv in folder `cwd`, with only
  // `environment` ("NAME=value" entries) as its environment. The terminal
  // passes the program's output unchanged (no CR is added before LF).
  TerminalProcess(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::vector<std::string>& environment = {"LANG=C"});
  ~TerminalProcess();
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;

  // Reads what the program shows until `text` has appeared or 30 s have
  // passed. True when it appeared.
  bool awaitText(const std::string& text);
  // Waits up to 30 s until the terminal no longer echoes what is typed, as
  // while the program reads a key. True when it came to that.
  bool awaitKeyRead();
  // Types `keys` at the terminal.
  void type(const std::string& keys);
  // Reads the rest of what the program shows and waits for its end; returns
  // its exit code, or 128 + the signal that ended it.
  int wait();

  // Everything the program has shown so far.
  const std::string& shown() const { return shown_; }
  // The terminal's settings as they are now.
  termios settings() const;
  // Its settings when the program started.
  const termios& initialSettings() const { return initial_; }

 private:
  // Reads what the program shows within `milliseconds`; false when nothing
  // came.
  bool readSome(int milliseconds);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  termios initial_{};
  std::string shown_;
};

}  // namespace sfx::test
