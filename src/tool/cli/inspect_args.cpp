/*
 * Turns the parsed command line of list, test or extract into one InspectArgs. The option tables
 * say which options each command accepts; inspectArgsFrom checks the operands first, then hands
 * the given options in order to takeOption, which sets a field or throws. Tables and switch are
 * tied together by the ids of one enum, so a new table row needs a case as well.
 */
#include "tool/cli/inspect_args.h"

#include <iterator>
#include <string_view>

#include "tool/errors.h"

namespace sfx::tool {

namespace {

enum Option { kJson, kDir, kOverwrite, kNeverOverwrite, kJunkPaths, kPaths, kQuiet, kStdout };

constexpr OptionSpec kListSpecs[] = {
    {kJson, '\0', "json", nullptr, "list as JSON, for scripts"},
};

constexpr OptionSpec kExtractSpecs[] = {
    {kDir, 'd', "dir", "DIR", "expand into DIR (default: the current folder);\nmissing folders are made"},
    {kOverwrite, 'o', "overwrite", nullptr, "replace existing files without asking"},
    {kNeverOverwrite, 'n', "never-overwrite", nullptr, "keep existing files without asking"},
    {kJunkPaths, 'j', "junk-paths", nullptr,
     "put every member straight into DIR, leaving out the\nfolders stored for them (kept by default)"},
    {kPaths, '\0', "paths", nullptr, "keep the folders stored for the members (the\ndefault)"},
    {kQuiet, 'q', "quiet", nullptr, "print no progress and no notes; problems are still\ntold"},
    {kStdout, 'c', "stdout", nullptr,
     "write the members' bytes to standard output, one\nafter the other; no file is written"},
};

void takeOption(const GivenOption& o, InspectArgs& a) {
  switch (static_cast<Option>(o.id)) {
    case kJson:
      a.json = true;
      break;
    case kDir:
      // InspectArgs uses an empty dir for the current folder, so an empty value let through here
      // would look as if -d had not been given.
      if (o.value.empty()) throw UsageError(o.spelled + " needs a folder");
      a.dir = o.value;
      break;
    case kOverwrite:
    case kNeverOverwrite: {
      const Overwrite given = o.id == kOverwrite ? Overwrite::Always : Overwrite::Never;
      // Repeating the same choice is harmless; only a change is refused. With -o -o the second
      // finds Always and sets Always again, while with -o -n the second finds Always, brings Never
      // and throws.
      if (a.overwrite != Overwrite::Ask && a.overwrite != given) {
        throw CommandLineError("-o and -n cannot both be given", "extract");
      }
      a.overwrite = given;
      break;
    }
    case kJunkPaths:
      a.junkPaths = true;
      break;
    case kPaths:
      // Folders are kept by default; the word stays for the scripts that
      // give it.
      break;
    case kQuiet:
      a.quiet = true;
      break;
    case kStdout:
      a.toStdout = true;
      break;
  }
}

}  // namespace

std::span<const OptionSpec> listOptionSpecs() { return kListSpecs; }
std::span<const OptionSpec> testOptionSpecs() { return {}; }
std::span<const OptionSpec> extractOptionSpecs() { return kExtractSpecs; }

InspectArgs inspectArgsFrom(const CommandLine& line, const char* command) {
  const bool takesMembers = std::string_view(command) == "extract";
  if (line.operands.empty()) throw CommandLineError(std::string(command) + " needs a FILE", command);
  if (!takesMembers && line.operands.size() > 1) {
    // Only extract takes operands behind FILE: "list a b" has two operands and ends here with
    // "list takes one FILE, not 2".
    throw CommandLineError(std::string(command) + " takes one FILE, not " + std::to_string(line.operands.size()),
                           command);
  }
  InspectArgs a;
  a.file = line.operands[0];
  // The operands were found not empty above, so stepping past the first is valid; FILE alone
  // leaves members empty, which stands for every member.
  a.members.assign(std::next(line.operands.begin()), line.operands.end());
  for (const GivenOption& o : line.options) takeOption(o, a);
  return a;
}

}  // namespace sfx::tool
