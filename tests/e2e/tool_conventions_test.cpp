// The command-line conventions of sfxtool, run as a process: help, version,
// short and long options, bad usage. Exact standard output, standard error
// and exit code.
#include <gtest/gtest.h>

#include "e2e/tool_helpers.h"
#include "tool/cli/tool_cli.h"

namespace sfx::test {
namespace {

// Builds the two lines that follow an error in how a command was called. Keeping them in one place
// lets the cases below spell out only the first line of each message.
std::string usageOf(const std::string& command, const std::string& operands) {
  return "usage: sfxtool " + command + " [OPTION...] " + operands + "\nRun 'sfxtool " + command +
         " --help' for more.\n";
}

// Runs each command line and compares exit code, standard output and standard error in full. The
// help texts come from the tool's own functions, so these cases check which text is shown and on
// which stream, not its wording.
TEST(ToolConventions, HelpVersionAndBadUsage) {
  ToolWorkspace w;
  // The one file in the workspace, and the listing after the cases must show it alone and
  // unchanged. OUT.EXE and A, which many cases name, do not exist.
  w.file("samples/a.txt", "a");
  const std::string version = std::string("sfxtool ") + SFX_VERSION + "\n";
  // Each case gives the arguments, the exit code, standard output and standard error. Where A is
  // named, the complaint must be about the option and not about the missing file, so the command
  // line has to be checked before files are opened. A bad value, as in --method 3 or --dir=, is
  // answered without the usage lines, while an unknown option or a missing operand gets them. In
  // -on two short options share one dash and must be seen as the pair that cannot go together.
  const ToolCase cases[] = {
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"version"}, 0, version, ""},
      {{"--help"}, 0, tool::usageText(), ""},
      {{"-h"}, 0, tool::usageText(), ""},
      {{"help"}, 0, tool::usageText(), ""},
      {{"help", "extract"}, 0, tool::subcommandHelp("extract"), ""},
      {{"create", "--help"}, 0, tool::subcommandHelp("create"), ""},
      // Help wins wherever it stands, and nothing is written.
      {{"create", "-h", "samples"}, 0, tool::subcommandHelp("create"), ""},
      {{"create", "OUT.EXE", "samples", "--help"}, 0, tool::subcommandHelp("create"), ""},
      {{"extract", "--colour", "-h"}, 0, tool::subcommandHelp("extract"), ""},
      {{"join", "-h"}, 0, tool::subcommandHelp("join"), ""},
      {{"list", "-h"}, 0, tool::subcommandHelp("list"), ""},
      {{"test", "--help"}, 0, tool::subcommandHelp("test"), ""},
      {{}, 2, "", "sfxtool: no command given\nusage: sfxtool COMMAND [OPTION...] ...\n"
                  "Run 'sfxtool --help' for the commands.\n"},
      {{"frobnicate"}, 2, "", "sfxtool: unknown command frobnicate\nRun 'sfxtool --help' for the commands.\n"},
      {{"--frobnicate"}, 2, "", "sfxtool: unknown command --frobnicate\nRun 'sfxtool --help' for the commands.\n"},
      // A slip of the fingers is answered with the word meant.
      {{"creat", "OUT.EXE", "samples"}, 2, "",
       "sfxtool: unknown command creat; did you mean create?\nRun 'sfxtool --help' for the commands.\n"},
      {{"extarct"}, 2, "",
       "sfxtool: unknown command extarct; did you mean extract?\nRun 'sfxtool --help' for the commands.\n"},
      {{"--verison"}, 2, "",
       "sfxtool: unknown command --verison; did you mean --version?\nRun 'sfxtool --help' for the commands.\n"},
      {{"create", "OUT.EXE", "samples", "--exlude", "*.o"}, 2, "",
       "sfxtool: unknown option --exlude for create; did you mean --exclude?\n" + usageOf("create", "OUT INPUT...")},
      {{"extract", "A", "--junk-path"}, 2, "",
       "sfxtool: unknown option --junk-path for extract; did you mean --junk-paths?\n" +
           usageOf("extract", "FILE [MEMBER...]")},
      {{"create", "OUT.EXE", "samples", "--colour"}, 2, "",
       "sfxtool: unknown option --colour for create\n" + usageOf("create", "OUT INPUT...")},
      {{"create", "-Z", "OUT.EXE", "samples"}, 2, "",
       "sfxtool: unknown option -Z for create\n" + usageOf("create", "OUT INPUT...")},
      {{"create", "OUT.EXE"}, 2, "",
       "sfxtool: create needs OUT and at least one INPUT\n" + usageOf("create", "OUT INPUT...")},
      {{"create", "OUT.EXE", "samples", "--name"}, 2, "",
       "sfxtool: --name needs a value\n" + usageOf("create", "OUT INPUT...")},
      {{"create", "OUT.EXE", "samples", "--bare=yes"}, 2, "",
       "sfxtool: --bare takes no value\n" + usageOf("create", "OUT INPUT...")},
      {{"create", "OUT.EXE", "samples", "--method", "3"}, 2, "",
       "sfxtool: --method takes 2 or stored, 10 or dict, 11 or slide, or auto, not 3\n"},
      {{"join", "a"}, 2, "", "sfxtool: join needs ARCHIVE and OUT\n" + usageOf("join", "ARCHIVE OUT")},
      {{"list"}, 2, "", "sfxtool: list needs a FILE\n" + usageOf("list", "FILE [MEMBER...]")},
      {{"list", "A", "-x", ""}, 2, "", "sfxtool: -x needs a pattern\n"},
      {{"test", "A", "--paths"}, 2, "",
       "sfxtool: unknown option --paths for test\n" + usageOf("test", "FILE [MEMBER...]")},
      {{"extract", "A", "-d"}, 2, "", "sfxtool: -d needs a value\n" + usageOf("extract", "FILE [MEMBER...]")},
      {{"extract", "A", "--dir="}, 2, "", "sfxtool: --dir needs a folder\n"},
      {{"extract", "A", "-on"}, 2, "",
       "sfxtool: -o and -n cannot both be given\n" + usageOf("extract", "FILE [MEMBER...]")},
  };
  // All cases run in the same workspace, so a file written by any one of them would still be there
  // for the check below.
  expectToolCases(w, cases);
  // Nothing was written, not even a file named like an option.
  EXPECT_EQ(listTree(w.path()), (std::map<std::string, std::string>{{"samples/a.txt", "a"}}));
}

// The options are listed here by hand. A new one is not noticed by this test until it is added to
// the list of its command.
TEST(ToolConventions, EveryOptionIsInItsCommandsHelp) {
  for (const char* command : {"create", "join", "list", "test", "extract"}) {
    const std::string help = tool::subcommandHelp(command);
    // A find that may only match at position 0 is a test for how the text begins. The blank after
    // the command makes sure that the whole word was matched and not just the start of a longer
    // one.
    EXPECT_EQ(help.rfind(std::string("usage: sfxtool ") + command + " ", 0), 0u) << command;
    EXPECT_NE(help.find("  -h, --help"), std::string::npos) << command;
  }
  // Each entry is searched for as written, with its short form and the word for its value.
  // Renaming FILE or PATTERN in the help, or changing the order of -r and --paths, therefore fails
  // here.
  for (const char* option : {"--name NAME.EXE", "--stub FILE", "--bare", "--method M", "-r, --paths",
                             "--short-names", "--map FILE", "-x, --exclude PATTERN", "--follow-symlinks",
                             "--note TEXT", "--note-file FILE", "--member-note NAME=FILE", "--raw-notes",
                             "-v, --verbose", "-q, --quiet"}) {
    EXPECT_NE(tool::subcommandHelp("create").find(option), std::string::npos) << option;
  }
  // Here --paths stands without -r, unlike in the list for create. The longer --junk-paths cannot
  // satisfy it by accident, since only one dash stands before its last word.
  for (const char* option : {"-d, --dir DIR", "-o, --overwrite", "-n, --never-overwrite", "--paths", "-q, --quiet",
                             "-c, --stdout"}) {
    EXPECT_NE(tool::subcommandHelp("extract").find(option), std::string::npos) << option;
  }
  EXPECT_NE(tool::subcommandHelp("list").find("--json"), std::string::npos);
}

}  // namespace
}  // namespace sfx::test
