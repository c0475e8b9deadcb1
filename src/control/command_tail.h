// The command line: the platform's arguments read as one command tail, and
// the tail read into the option flags and the destination.
#pragma once

#include <cstddef>
#include <span>

#include "control/run_state.h"

namespace sfx {

// The command tail that the arguments make: the arguments joined with single
// blanks and ended by CR, produced one character at a time, so that a command
// line of any length needs no memory of its own.
//
// Here an absolute path also begins with '/', so an argument that begins
// with '/' and whose first component is longer than one character and names
// an existing directory (asked through `sys.isSystemDirectory`, e.g.
// "/home/me/out") is a destination, not an option group: it goes in with its
// '/' written as '\'. Every other argument goes in as it stands.
class ArgumentTail {
 public:
  ArgumentTail(std::span<const char* const> arguments, Platform& sys);

  // The next character of the tail: CR at its end, NUL from then on.
  char next();

 private:
  void startArgument();

  std::span<const char* const> arguments_;
  Platform& sys_;
  std::size_t index_ = 0;       // the argument being read
  const char* at_ = nullptr;    // the next character of it; nullptr before it starts
  bool absolutePath_ = false;   // its '/' are read as '\'
  bool ended_ = false;          // the CR has been given
};

// Reads a tail ended by CR (or NUL) into flagW, flagP, flagN and destination.
// An option is '/' and one letter in either case; only a blank or the end of
// the tail ends an option. Any other run of characters above blank is a
// destination word; the last one wins, and it gets a '\' appended unless it
// ends in '\' or ':'.
void parseCommandTail(RunState& run, const char* tail);
void parseCommandTail(RunState& run, ArgumentTail& tail);

}  // namespace sfx
