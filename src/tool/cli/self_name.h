// Pieces that more than one subcommand needs.
#pragma once

#include <string>

#include "tool/cli/create_args.h"

namespace sfx::tool {

// The `selfName` to write: --name as given, or else OUT's file name
// upper-cased. Throws UsageError, suggesting --name, when it does not fit
// the 12 characters of the field.
std::string selfNameFor(const ParsedArgs& parsed, const std::string& out);

}  // namespace sfx::tool
