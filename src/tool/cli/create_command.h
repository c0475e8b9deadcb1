// sfxtool create OUT INPUT...: packs files and the files of folders into a
// self-extracting file. Returns the tool's exit code; bad usage and input
// throw UsageError, failed reads and writes IoError.
#pragma once

#include <string>
#include <vector>

namespace sfx::tool {

int runCreate(const std::vector<std::string>& args);

}  // namespace sfx::tool
