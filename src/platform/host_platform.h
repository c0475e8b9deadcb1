// The run's platform for the system this program is built for. Code outside
// this folder names only `HostPlatform` and `HostOptions`, so a program builds
// unchanged for each system.
#pragma once

#include "platform/host_options.h"
#include "platform/posix_platform.h"

namespace sfx {
using HostPlatform = PosixPlatform;
}  // namespace sfx
