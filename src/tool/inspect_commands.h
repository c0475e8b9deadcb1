// sfxtool list, test and extract: each takes the arguments after its
// command word and returns the tool's exit code (0 all good, 1 a member
// damaged, 2 not a file of this kind or bad usage, 7 an I/O error). Bad
// usage and unreadable files throw UsageError and IoError, as in the other
// commands.
#pragma once

#include <string>
#include <vector>

namespace sfx::tool {

// list FILE [--json]: the archive's notes, one row per member, the totals.
int runList(const std::vector<std::string>& args);

// test FILE: every member decoded and its CRC checked, nothing written.
int runTest(const std::vector<std::string>& args);

// extract FILE [-d DIR] [--overwrite] [--paths] [--quiet]: the members
// expanded into DIR by the program's own run.
int runExtract(const std::vector<std::string>& args);

}  // namespace sfx::tool
