/*
 * Checks the way from argument strings to the settings of a subcommand. parseCommandLine sorts the
 * arguments into options and operands by a table of OptionSpec entries, or just reports that help
 * is wanted; createOptionsFrom and inspectArgsFrom then turn that CommandLine into CreateOptions
 * or InspectArgs. The first half uses a small table of its own to pin the grammar, the messages
 * and the help layout. The second half runs the tool's real tables through both steps, so a
 * refusal there may come from either one.
 */
#include <gtest/gtest.h>

#include "tool/cli/command_line.h"
#include "tool/cli/create_args.h"
#include "tool/cli/inspect_options.h"

namespace sfx::tool {
namespace {

using Args = std::vector<std::string>;

// The table has each combination of short letter or none ('\0') with value or flag (nullptr as
// value name). The ids differ, so shown() can tell by number which entry an argument matched.
constexpr OptionSpec kSpecs[] = {
    {1, 'd', "dir", "DIR", "folder"},
    {2, 'o', "overwrite", nullptr, "flag"},
    {3, 'q', "quiet", nullptr, "flag"},
    {4, '\0', "note", "TEXT", "value, long only"},
    {5, '\0', "paths", nullptr, "flag, long only"},
};

// The options as "id=value" in the order given, then the operands.
std::string shown(const CommandLine& line) {
  // A flag has an empty value and prints as "3= ", the same form as an option given an empty
  // value. The bar is there even without options, so "| F" means one operand and nothing else.
  std::string out;
  for (const GivenOption& o : line.options) out += std::to_string(o.id) + "=" + o.value + " ";
  out += "|";
  for (const std::string& a : line.operands) out += " " + a;
  return out;
}

TEST(CommandLine, ShortAndLongFormsInAnyOrder) {
  struct Case {
    Args args;
    std::string parsed;
  };
  // In -qdout, q is a flag, so the next letter is read as an option too; d takes a value, and the
  // rest of the word, "out", becomes it. --note=a=b is split at its first '='. Options may also
  // stand behind operands, as -qo does between F and G.
  const Case cases[] = {
      {{"F"}, "| F"},
      {{"-d", "out", "F"}, "1=out | F"},
      {{"-dout", "F"}, "1=out | F"},
      {{"--dir", "out", "F"}, "1=out | F"},
      {{"--dir=out", "F"}, "1=out | F"},
      {{"--dir=", "F"}, "1= | F"},
      {{"F", "-qo", "G"}, "3= 2= | F G"},
      {{"-qdout"}, "3= 1=out |"},
      // A value is taken whatever it looks like.
      {{"-d", "-q", "--note", "--paths"}, "1=-q 4=--paths |"},
      {{"--note=a=b"}, "4=a=b |"},
      // A lone "-" is an operand; "--" ends the options.
      {{"-", "--", "-q", "--dir"}, "| - -q --dir"},
      {{"--paths", "--paths"}, "5= 5= |"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseCommandLine(c.args, kSpecs, "cmd");
    EXPECT_FALSE(line.help);
    EXPECT_EQ(shown(line), c.parsed) << c.args.front();
  }
}

TEST(CommandLine, MistakesAreRefusedNamingTheOption) {
  struct Case {
    Args args;
    std::string message;
  };
  // In a cluster the message names the letter at fault, -x for -qx, and for --colour=red it leaves
  // out the value.
  const Case cases[] = {
      {{"-x"}, "unknown option -x for cmd"},
      {{"-qx"}, "unknown option -x for cmd"},
      {{"--colour"}, "unknown option --colour for cmd"},
      {{"--colour=red"}, "unknown option --colour for cmd"},
      {{"--dir"}, "--dir needs a value"},
      {{"F", "-d"}, "-d needs a value"},
      {{"--paths=yes"}, "--paths takes no value"},
      // The first mistake is the one told.
      {{"--what", "-y"}, "unknown option --what for cmd"},
  };
  for (const Case& c : cases) {
    try {
      parseCommandLine(c.args, kSpecs, "cmd");
      // Reached when the parser accepts the arguments; without it, a mistake that goes unnoticed
      // would pass the test.
      ADD_FAILURE() << c.message;
    } catch (const CommandLineError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.subcommand, "cmd");
    }
  }
}

TEST(CommandLine, HelpAnywhereWinsOverEverythingElse) {
  // Help wins even behind an unknown option: --colour alone throws, but with -h after it the
  // parser returns normally with help set.
  const Args cases[] = {{"-h"}, {"--help"}, {"OUT", "-h", "IN"}, {"--colour", "-h"}, {"-qh"}, {"-d", "x", "--help"}};
  for (const Args& args : cases) EXPECT_TRUE(parseCommandLine(args, kSpecs, "cmd").help) << args.back();
  // As a value or behind "--", it is not help.
  for (const Args& args : {Args{"-d", "-h"}, Args{"--", "-h"}, Args{"--note", "--help"}}) {
    EXPECT_FALSE(parseCommandLine(args, kSpecs, "cmd").help) << args.back();
  }
}

TEST(CommandLine, HelpLinesAreAligned) {
  // The help text starts 24 characters in. The -h line is added by optionHelp itself and has no
  // entry in the table.
  EXPECT_EQ(optionHelp(std::span(kSpecs).first(2)),
            "  -d, --dir DIR         folder\n"
            "  -o, --overwrite       flag\n"
            "  -h, --help            show this help\n");
  // The left part is 29 characters long and runs past the help column, so the text moves to lines
  // of its own, and each line of it is indented by 24.
  constexpr OptionSpec wide[] = {{1, '\0', "member-note", "NAME=FILE", "first\nsecond"}};
  EXPECT_EQ(optionHelp(wide),
            "      --member-note NAME=FILE\n"
            "                        first\n"
            "                        second\n"
            "  -h, --help            show this help\n");
}

TEST(CreateArgs, OperandsAndOptionsInTheOrderGiven) {
  // The member note is split twice, each time at the first '=': once behind the option's name,
  // then between the member S\X.TXT and the file a=b. The first operand is the output, the later
  // ones are inputs, however many options stand between them. Both forms of exclude feed one list.
  const Args args{"--note-file", "a.txt", "OUT.EXE", "-r", "--note", "two words", "in", "--member-note=S\\X.TXT=a=b",
                  "-x", "*.o", "--exclude=.git", "-vq", "--method", "11", "--name", "N.EXE", "other"};
  const CreateOptions c = createOptionsFrom(parseCommandLine(args, createOptionSpecs(), "create"));
  EXPECT_EQ(c.out, "OUT.EXE");
  EXPECT_EQ(c.inputs, (Args{"in", "other"}));
  ASSERT_EQ(c.archiveNotes.size(), 2u);
  EXPECT_TRUE(c.archiveNotes[0].fromFile);
  EXPECT_EQ(c.archiveNotes[0].value, "a.txt");
  EXPECT_FALSE(c.archiveNotes[1].fromFile);
  EXPECT_EQ(c.archiveNotes[1].value, "two words");
  ASSERT_EQ(c.memberNotes.size(), 1u);
  EXPECT_EQ(c.memberNotes[0].member, "S\\X.TXT");
  EXPECT_EQ(c.memberNotes[0].file, "a=b");
  EXPECT_EQ(c.excludes, (Args{"*.o", ".git"}));
  EXPECT_TRUE(c.paths && c.verbose && c.quiet && c.selfNameGiven);
  EXPECT_FALSE(c.bare || c.shortNames || c.followSymlinks || c.rawNotes);
  EXPECT_EQ(c.method, MethodChoice::Method11);
  EXPECT_EQ(c.selfName, "N.EXE");
  // Behind "--" an option is an operand.
  const CreateOptions after = createOptionsFrom(parseCommandLine({"O", "I", "--", "-v"}, createOptionSpecs(), "create"));
  EXPECT_FALSE(after.verbose);
  EXPECT_EQ(after.inputs, (Args{"I", "-v"}));
}

TEST(CreateArgs, BadValuesAndMissingOperandsAreRefused) {
  // Parsing alone accepts an empty value, as "--dir=" shows above, so refusing "--map=" or
  // "--exclude=" falls to createOptionsFrom. A member note needs text on both sides of its '='.
  const Args cases[] = {
      {"OUT"},
      {"OUT", "IN", "--method", "3"},
      {"OUT", "IN", "--note-file="},
      {"OUT", "IN", "--member-note", "noequals"},
      {"OUT", "IN", "--member-note", "=file"},
      {"OUT", "IN", "--member-note", "NAME="},
      {"OUT", "IN", "--exclude="},
      {"OUT", "IN", "--map="},
      {"OUT", "IN", "--verbose=yes"},
  };
  for (const Args& args : cases) {
    EXPECT_THROW(createOptionsFrom(parseCommandLine(args, createOptionSpecs(), "create")), UsageError)
        << args.back();
  }
}

TEST(InspectArgs, ExtractTakesMembersAndTheOthersOneFile) {
  // The first operand is the archive and the rest are member names or patterns, even with options
  // in between. The cluster -jqc sets three flags at once.
  const InspectArgs a = inspectArgsFrom(
      parseCommandLine({"-d", "out", "F.EXE", "-o", "--paths", "-jqc", "A.TXT", "SUB/*"}, extractOptionSpecs(),
                       "extract"),
      "extract");
  EXPECT_EQ(a.file, "F.EXE");
  EXPECT_EQ(a.members, (Args{"A.TXT", "SUB/*"}));
  EXPECT_EQ(a.dir, "out");
  EXPECT_EQ(a.overwrite, Overwrite::Always);
  EXPECT_TRUE(a.junkPaths && a.quiet && a.toStdout);
  EXPECT_EQ(inspectArgsFrom(parseCommandLine({"-n", "F"}, extractOptionSpecs(), "extract"), "extract").overwrite,
            Overwrite::Never);

  // The table and the command name must belong together: the parser goes by the table, while
  // inspectArgsFrom is told the command by name.
  const auto refused = [](const Args& args, std::span<const OptionSpec> specs, const char* command) {
    EXPECT_THROW(inspectArgsFrom(parseCommandLine(args, specs, command), command), UsageError) << command;
  };
  // No file is given at all; the next two give an empty exclude pattern, once in the short and
  // once in the long form.
  refused({}, listOptionSpecs(), "list");
  refused({"A", "-x", ""}, listOptionSpecs(), "list");
  refused({"A", "--exclude="}, testOptionSpecs(), "test");
  // Each of the two is fine alone, but together they contradict each other.
  refused({"A", "-o", "-n"}, extractOptionSpecs(), "extract");
  refused({"A", "--dir="}, extractOptionSpecs(), "extract");
  refused({"A", "-d"}, extractOptionSpecs(), "extract");
  refused({"A", "--json=1"}, listOptionSpecs(), "list");
  // The extract table above takes --paths; the list table does not have it.
  refused({"A", "--paths"}, listOptionSpecs(), "list");
}

}  // namespace
}  // namespace sfx::tool
