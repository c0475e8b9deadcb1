// sfxtool join ARCHIVE OUT: puts the self-extractor in front of a bare
// archive. Returns the tool's exit code; bad usage and input throw
// UsageError, failed reads and writes IoError.
#pragma once

#include <string>
#include <vector>

#include "tool/create/stub_image.h"

namespace sfx::tool {

// `embedded` are the self-extractor images this program carries.
int runJoin(const std::vector<std::string>& args, const StubImages& embedded);

}  // namespace sfx::tool
