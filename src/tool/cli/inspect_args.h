// The command lines of sfxtool list, test and extract.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tool/cli/command_line.h"

namespace sfx::tool {

// What to do when a file to be written is in the way.
enum class Overwrite {
  Ask,     // ask each time (the default)
  Always,  // -o, --overwrite
  Never,   // -n, --never-overwrite
};

struct InspectArgs {
  std::string file;                  // FILE, the first operand
  std::vector<std::string> members;  // the MEMBER operands behind FILE; none for every member
  std::vector<std::string> excludes; // -x, --exclude: members left out
  std::string dir;                   // -d DIR; empty for the current folder
  Overwrite overwrite = Overwrite::Ask;
  bool junkPaths = false;            // -j, --junk-paths: every member straight into DIR
  bool quiet = false;                // -q, --quiet
  bool toStdout = false;             // -c, --stdout
  bool json = false;                 // --json
};

std::span<const OptionSpec> listOptionSpecs();
std::span<const OptionSpec> testOptionSpecs();
std::span<const OptionSpec> extractOptionSpecs();

// The arguments of list, test or extract (`command`), parsed with that
// command's options: FILE and any MEMBER behind it. Throws CommandLineError
// for a missing FILE, UsageError for an empty DIR or pattern, or for -o
// with -n.
InspectArgs inspectArgsFrom(const CommandLine& line, const char* command);

}  // namespace sfx::tool
