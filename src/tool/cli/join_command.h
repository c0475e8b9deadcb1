// sfxtool join ARCHIVE OUT: puts the self-extractor in front of a bare
// archive. Returns the tool's exit code; bad usage and input throw
// UsageError, failed reads and writes IoError.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tool/cli/command_line.h"
#include "tool/create/stub_image.h"

namespace sfx::tool {

// `embedded` are the self-extractor images this program carries.
int runJoin(const CommandLine& line, const StubImages& embedded);

}  // namespace sfx::tool
