// sfxtool join ARCHIVE OUT: puts the self-extractor in front of a bare
// archive. Returns the tool's exit code; bad usage and input throw
// UsageError, failed reads and writes IoError.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tool/cli/command_line.h"

namespace sfx::tool {

// `embeddedStub` is the self-extractor image this program carries, if any.
int runJoin(const CommandLine& line, std::span<const std::uint8_t> embeddedStub);

}  // namespace sfx::tool
