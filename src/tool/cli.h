// The sfxtool command line: a table of subcommands, each with its own
// argument parser, behind one entry point.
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

struct Subcommand {
  const char* name;
  const char* usage;  // the operands and options, after "sfxtool NAME "
  const char* help;   // one line on what it does
  int (*run)(const std::vector<std::string>& args);
};

int runCreate(const std::vector<std::string>& args);
int runJoin(const std::vector<std::string>& args);

// The full usage text printed by --help.
std::string usageText();

// Runs sfxtool with the arguments after the program name and returns the exit
// code: 0 done, 2 bad usage or input, 7 an I/O error. Errors are printed to
// standard error prefixed "sfxtool: ".
int runTool(const std::vector<std::string>& args);

}  // namespace sfx::tool
