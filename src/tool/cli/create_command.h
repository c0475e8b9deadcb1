// sfxtool create OUT INPUT...: packs files and the files of folders into a
// self-extracting file. Returns the tool's exit code; bad usage and input
// throw UsageError, failed reads and writes IoError.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tool/cli/command_line.h"
#include "tool/create/stub_image.h"

namespace sfx::tool {

// `embedded` are the self-extractor images this program carries.
int runCreate(const CommandLine& line, const StubImages& embedded);

}  // namespace sfx::tool
