// The run's platform for the system this program is built for. Code outside
// this folder names only `HostPlatform` and `HostOptions`, so a program builds
// unchanged for each system.
#pragma once

#include "platform/host_options.h"

#ifdef _WIN32
#include "platform/windows_platform.h"
namespace sfx {
using HostPlatform = WindowsPlatform;
}  // namespace sfx
#else
#include "platform/posix_platform.h"
namespace sfx {
using HostPlatform = PosixPlatform;
}  // namespace sfx
#endif
