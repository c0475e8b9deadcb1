// The command line of sfxtool list, test and extract.
#pragma once

#include <string>
#include <vector>

namespace sfx::tool {

struct InspectArgs {
  std::string file;        // FILE, the one operand
  std::string dir;         // -d DIR / --dir DIR; empty for the current folder
  bool overwrite = false;  // --overwrite
  bool paths = false;      // --paths
  bool quiet = false;      // --quiet
  bool json = false;       // --json
};

// Which options a command takes.
struct InspectOptions {
  bool dir, overwrite, paths, quiet, json;
};

// Parses the arguments after the command word `command`: exactly one FILE
// and the options in `allowed` ("-d DIR", "--dir DIR" and "--dir=DIR" alike;
// "--" ends the options). Throws UsageError otherwise.
InspectArgs parseInspectArgs(const std::vector<std::string>& args, InspectOptions allowed, const char* command);

}  // namespace sfx::tool
