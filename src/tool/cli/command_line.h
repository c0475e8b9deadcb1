// The command-line conventions every subcommand shares: short options ("-d
// DIR", "-dDIR", "-qo"), long options ("--dir DIR", "--dir=DIR"), options and
// operands in any order, "--" ending the options, "-h"/"--help" everywhere.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tool/errors.h"

namespace sfx::tool {

// One option a subcommand takes.
struct OptionSpec {
  int id;                 // the subcommand's own number for it
  char shortName;         // '\0' for none
  const char* longName;   // without the "--"
  const char* valueName;  // what its value is called in the help ("DIR"), nullptr for a flag
  const char* help;       // what it does, one or more lines of at most 56 characters
};

// An option as it was given.
struct GivenOption {
  int id;
  std::string value;    // empty for a flag
  std::string spelled;  // as it was written ("-d", "--dir"), for messages
};

struct CommandLine {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands; // in the order given
  bool help = false;                 // -h or --help was given: nothing else counts
};

// The id of "-h, --help", which every subcommand takes.
inline constexpr int kHelpOption = -1;

// Bad usage of a subcommand's command line: an unknown option, a missing
// value or operand. Exit code 2, with the subcommand's short usage behind the
// message.
struct CommandLineError : UsageError {
  CommandLineError(const std::string& what, std::string command)
      : UsageError(what), subcommand(std::move(command)) {}
  std::string subcommand;
};

// Splits the arguments of subcommand `command` into the options of `specs`
// and operands. When "-h" or "--help" is among the options, returns with
// `help` set and nothing else looked at. Throws CommandLineError for an
// option not in `specs`, a value missing, or a value given to a flag.
CommandLine parseCommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                             const char* command);

// The option lines of a help text: "  -d, --dir DIR    help", aligned, "-h,
// --help" last.
std::string optionHelp(std::span<const OptionSpec> specs);

}  // namespace sfx::tool
