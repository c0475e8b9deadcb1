// sfxtool extract FILE [-d DIR] [--overwrite] [--paths] [--quiet]: the
// members expanded into DIR by the program's own run. Takes the command's
// options and operands as the command table parsed them, and returns the
// tool's exit code (0 all good, 1 a member damaged, 2 not a file of this kind
// or bad usage, 7 an I/O error). Bad usage and unreadable files throw UsageError and IoError.
#pragma once

#include <string>
#include <vector>

#include "tool/cli/command_line.h"

namespace sfx::tool {

int runExtract(const CommandLine& line);

}  // namespace sfx::tool
