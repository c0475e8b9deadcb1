// The sfxtool command line: a table of subcommands behind one entry point.
#pragma once

#include <string>
#include <vector>

#include "tool/create/stub_image.h"

namespace sfx::tool {

// What each exit code of sfxtool means, in the words of its help, its
// manual page and the README.
struct ExitCodeMeaning {
  int code;
  const char* meaning;
};
std::span<const ExitCodeMeaning> exitCodeMeanings();

// The text of `sfxtool --help`: every subcommand with every option.
std::string usageText();

// The text of `sfxtool COMMAND --help`; empty for an unknown command.
std::string subcommandHelp(const std::string& command);

// "sfxtool VERSION".
std::string versionText();

// Runs sfxtool with the arguments after the program name and returns the exit
// code: 0 done, 1 a member damaged, 2 bad usage or input, 7 an I/O error.
// Errors are printed to standard error prefixed "sfxtool: "; bad usage is
// followed by the short usage of the subcommand.
// `embedded` are the self-extractor images this program carries (either may
// be empty: create and join then look for that program, `sfx` or `sfx.exe`,
// beside this one).
int runTool(const std::vector<std::string>& args, const StubImages& embedded = {});

}  // namespace sfx::tool
