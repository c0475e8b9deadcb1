// The command line: the platform's arguments joined into one command tail,
// and the tail read into the option flags and the destination.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "control/run_state.h"

namespace sfx {

// Joins the arguments with single blanks and ends the tail with CR. Here an
// absolute path also begins with '/', so an argument that begins with '/'
// and whose first component is longer than one character and names an
// existing directory (asked through `isDirectory`, e.g. "/home/me/out") is
// a destination, not an option group: it goes in with its '/' written as
// '\'. Every other argument goes in as it stands.
std::string buildCommandTail(const std::vector<std::string>& arguments,
                             const std::function<bool(const std::string&)>& isDirectory);

// Reads a tail ended by CR into flagW, flagP, flagN and destination. An
// option is '/' and one letter in either case; only a blank or the end of
// the tail ends an option. Any other run of characters above blank is a
// destination word; the last one wins, and it gets a '\' appended unless it
// ends in '\' or ':'.
void parseCommandTail(RunState& run, const char* tail);

}  // namespace sfx
