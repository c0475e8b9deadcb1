/*
 * Turns the parsed command line of list, test or extract into one InspectArgs, with a table of
 * accepted options for each command. inspectArgsFrom takes the first operand as FILE and the rest
 * as members, then applies the options in the order given through takeOption. The three tables and
 * the switch share the ids of one enum, so an id means the same whichever command it was given to.
 * Single-valued options overwrite their field, while exclude patterns pile up.
 */
#include "tool/cli/inspect_options.h"

#include <iterator>
#include <string_view>

#include "tool/errors.h"

namespace sfx::tool {

namespace {

enum Option { kJson, kDir, kOverwrite, kNeverOverwrite, kJunkPaths, kPaths, kQuiet, kStdout, kExclude, kVerbose };

// One row copied into all three tables, so that the letter, the word and the help text of -x
// cannot drift apart between the commands.
constexpr OptionSpec kExcludeSpec{kExclude, 'x', "exclude", "PATTERN",
                                   "leave out the members PATTERN matches, as MEMBER\ndoes (repeatable)"};

constexpr OptionSpec kListSpecs[] = {
    {kJson, '\0', "json", nullptr, "list as JSON, for scripts"},
    {kVerbose, 'v', "verbose", nullptr,
     "show the stored name of each member named by its\nlong path, and a missing archive digest"},
    kExcludeSpec,
};

constexpr OptionSpec kTestSpecs[] = {
    {kJson, '\0', "json", nullptr, "give each member's outcome as JSON, for scripts"},
    {kQuiet, 'q', "quiet", nullptr, "print only the problems and the summary"},
    kExcludeSpec,
};

constexpr OptionSpec kExtractSpecs[] = {
    {kDir, 'd', "dir", "DIR",
     "expand into DIR (default: the current folder, or the\nfolder the sender named below it); missing "
     "folders\nare made"},
    {kOverwrite, 'o', "overwrite", nullptr, "replace existing files without asking"},
    {kNeverOverwrite, 'n', "never-overwrite", nullptr, "keep existing files without asking"},
    {kJunkPaths, 'j', "junk-paths", nullptr,
     "put every member straight into DIR, leaving out the\nfolders stored for them (kept by default) and "
     "the\nsender's default folder"},
    {kPaths, '\0', "paths", nullptr, "keep the folders stored for the members (the\ndefault)"},
    {kQuiet, 'q', "quiet", nullptr, "print no progress and no notes; problems are still\ntold"},
    {kStdout, 'c', "stdout", nullptr,
     "write the members' bytes to standard output, one\nafter the other; no file is written"},
    kExcludeSpec,
};

void takeOption(const GivenOption& o, InspectArgs& a) {
  switch (static_cast<Option>(o.id)) {
    case kJson:
      a.json = true;
      break;
    case kDir:
      if (o.value.empty()) throw UsageError(o.spelled + " needs a folder");
      // A later -d replaces an earlier one: -d a -d b expands into b.
      a.dir = o.value;
      break;
    case kOverwrite:
    case kNeverOverwrite: {
      const Overwrite given = o.id == kOverwrite ? Overwrite::Always : Overwrite::Never;
      // Ask doubles as "nothing given yet", so the first of the two options passes. After -n the
      // field is Never: another -n matches it and passes, -o brings Always and throws.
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
    case kExclude:
      if (o.value.empty()) throw UsageError(o.spelled + " needs a pattern");
      // Appended, not assigned: -x A -x B leaves both patterns, in that order.
      a.excludes.push_back(o.value);
      break;
    case kVerbose:
      a.verbose = true;
      break;
  }
}

}  // namespace

std::span<const OptionSpec> listOptionSpecs() { return kListSpecs; }
std::span<const OptionSpec> testOptionSpecs() { return kTestSpecs; }
std::span<const OptionSpec> extractOptionSpecs() { return kExtractSpecs; }

InspectArgs inspectArgsFrom(const CommandLine& line, const char* command) {
  if (line.operands.empty()) throw CommandLineError(std::string(command) + " needs a FILE", command);
  InspectArgs a;
  a.file = line.operands[0];
  // For "extract f.exe a b" file is f.exe and members are a and b. No command is refused extra
  // operands here: list and test take members too. The check for an empty list above must stay
  // first, since both the index and std::next need one operand.
  a.members.assign(std::next(line.operands.begin()), line.operands.end());
  for (const GivenOption& o : line.options) takeOption(o, a);
  return a;
}

}  // namespace sfx::tool
