// The command lines of create and join.
#pragma once

#include <span>
#include <string>

#include "tool/cli/command_line.h"
#include "tool/create/options.h"

namespace sfx::tool {

// The options create takes, in the order its help lists them.
std::span<const OptionSpec> createOptionSpecs();

// create's command line: OUT, at least one INPUT, and the options of
// createOptionSpecs. Throws CommandLineError for missing operands and
// UsageError for a bad value (an unknown method, a malformed --member-note,
// an empty file name).
CreateOptions createOptionsFrom(const CommandLine& line);

struct JoinOptions {
  std::string archive;  // ARCHIVE
  std::string out;      // OUT
  std::string selfName; // --name, when given
  bool selfNameGiven = false;
  std::string stub;     // --stub FILE
  std::string target;   // --target linux|windows; empty for the system it runs on
  bool force = false;   // -f, --force
};

std::span<const OptionSpec> joinOptionSpecs();

// join's command line: ARCHIVE and OUT, --name, --target and --stub.
JoinOptions joinOptionsFrom(const CommandLine& line);

}  // namespace sfx::tool
