// The sfxtool command line: a table of subcommands behind one entry point.
#pragma once

#include <string>
#include <vector>

namespace sfx::tool {

// The full usage text printed by --help.
std::string usageText();

// Runs sfxtool with the arguments after the program name and returns the exit
// code: 0 done, 2 bad usage or input, 7 an I/O error. Errors are printed to
// standard error prefixed "sfxtool: ".
int runTool(const std::vector<std::string>& args);

}  // namespace sfx::tool
