// What create and join make sure of before they write anything: that the
// file they replace is one of their own kind, and that no file named for
// one output is another output or an input.
#pragma once

#include <string>

namespace sfx::tool {

// Throws UsageError when a file stands at `out` that is, by its content,
// neither a self-extracting file nor an archive (what list, test and
// extract take), unless `force`: a text file, say, is never replaced by
// mistake. An empty file, which holds nothing to lose, may be replaced.
void checkOutputReplaceable(const std::string& out, bool force);

// The folder that holds `path` ("." for a bare name), as the system takes
// it.
std::string folderOf(const std::string& path);

// True when `a` and `b` name the same file: the same file on the disk,
// whatever the paths, or, while neither exists, the same name in the same
// folder.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace sfx::tool
