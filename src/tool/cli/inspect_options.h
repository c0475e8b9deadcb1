// The command lines of sfxtool list, test and extract.
#pragma once

#include <span>

#include "tool/cli/command_line.h"
#include "tool/inspect/inspect_args.h"

namespace sfx::tool {

std::span<const OptionSpec> listOptionSpecs();
std::span<const OptionSpec> testOptionSpecs();
std::span<const OptionSpec> extractOptionSpecs();

// The arguments of list, test or extract (`command`), parsed with that
// command's options: FILE and any MEMBER behind it. Throws CommandLineError
// for a missing FILE, UsageError for an empty DIR or pattern, or for -o
// with -n.
InspectArgs inspectArgsFrom(const CommandLine& line, const char* command);

}  // namespace sfx::tool
