// What sfxtool list, test and extract are asked to do, as their command
// lines give it.
#pragma once

#include <string>
#include <vector>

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
  bool verbose = false;              // -v, --verbose (list)
};

}  // namespace sfx::tool
