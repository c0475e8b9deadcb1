// The two kinds of failure the companion tool reports, each with its exit code.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/host_files.h"

namespace sfx::tool {

// Bad usage or bad input (a name that does not fit, a file too large, a
// missing argument): exit code 2.
struct UsageError : std::runtime_error {
  explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// A failed read, write, rename or directory listing: exit code 7. The host's
// file services throw it too.
using IoError = HostError;

inline constexpr int kExitUsage = 2;
inline constexpr int kExitIo = 7;

}  // namespace sfx::tool
