// The sfxtool command line: a table of subcommands behind one entry point.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sfx::tool {

// The full usage text printed by --help.
std::string usageText();

// Runs sfxtool with the arguments after the program name and returns the exit
// code: 0 done, 2 bad usage or input, 7 an I/O error. Errors are printed to
// standard error prefixed "sfxtool: ".
// `embeddedStub` is the self-extractor image this program carries (empty for
// none: create and join then look for the program `sfx` beside this one).
int runTool(const std::vector<std::string>& args, std::span<const std::uint8_t> embeddedStub = {});

}  // namespace sfx::tool
