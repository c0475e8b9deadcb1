// The options of create and join, split from their operands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool/create/stub_image.h"

namespace sfx::tool {

// Arguments after the subcommand word, split into options and operands.
struct ParsedArgs {
  std::vector<std::string> operands;
  std::string name;       // --name
  std::string stub;       // --stub
  std::string method;     // --method
  std::string target;     // --target
  bool bare = false;      // --bare
  bool nameGiven = false;
};

// Which options a subcommand takes.
struct OptionSet {
  bool name, stub, method, bare, target;
};

// Splits `args` into operands and the options in `allowed`; "--opt VALUE" and
// "--opt=VALUE" are both taken, "--" ends the options. Throws UsageError for
// an unknown option or one without its value.
ParsedArgs parseArgs(const std::vector<std::string>& args, OptionSet allowed);

// The self-extractor image that --target and --stub choose: the --stub file,
// or the image for the target (by default the system the tool runs on).
// Throws UsageError when the target has no image, or when --target names a
// system that the --stub file is not made for.
std::vector<std::uint8_t> chosenStubImage(const ParsedArgs& parsed, const StubImages& embedded);

}  // namespace sfx::tool
