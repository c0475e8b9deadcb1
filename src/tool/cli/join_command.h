// sfxtool join ARCHIVE OUT: puts the self-extractor in front of a bare
// archive. Returns the tool's exit code; bad usage and input throw
// UsageError, failed reads and writes IoError.
#pragma once

#include <string>
#include <vector>

namespace sfx::tool {

int runJoin(const std::vector<std::string>& args);

}  // namespace sfx::tool
