// sfxtool create OUT INPUT...: packs files and the files of folders into a
// self-extracting file. Returns the tool's exit code; bad usage and input
// throw UsageError, failed reads and writes IoError.
#pragma once

#include <string>
#include <vector>

#include "tool/create/stub_image.h"

namespace sfx::tool {

// `embedded` are the self-extractor images this program carries.
int runCreate(const std::vector<std::string>& args, const StubImages& embedded);

}  // namespace sfx::tool
