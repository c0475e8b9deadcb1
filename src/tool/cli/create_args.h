// The options of create and join, split from their operands.
#pragma once

#include <string>
#include <vector>

namespace sfx::tool {

// Arguments after the subcommand word, split into options and operands.
struct ParsedArgs {
  std::vector<std::string> operands;
  std::string name;       // --name
  std::string stub;       // --stub
  std::string method;     // --method
  bool bare = false;      // --bare
  bool nameGiven = false;
};

// Which options a subcommand takes.
struct OptionSet {
  bool name, stub, method, bare;
};

// Splits `args` into operands and the options in `allowed`; "--opt VALUE" and
// "--opt=VALUE" are both taken, "--" ends the options. Throws UsageError for
// an unknown option or one without its value.
ParsedArgs parseArgs(const std::vector<std::string>& args, OptionSet allowed);

}  // namespace sfx::tool
