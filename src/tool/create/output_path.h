// The file that create and join write.
#pragma once

#include <string>

namespace sfx::tool {

// Throws UsageError when something other than a regular file stands at
// `out`: a folder, a link (even to a file), a device, a FIFO. The output
// would take its place.
void checkOutputPath(const std::string& out);

}  // namespace sfx::tool
