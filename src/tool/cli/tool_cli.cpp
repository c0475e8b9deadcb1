/*
 * Turns the argument list into a command, runs it and gives back the exit code. One table,
 * kSubcommands, drives everything: runCommand looks the first argument up in it, runSubcommand
 * parses the rest against that row's options and calls its function, and the usage, help and
 * suggestion texts are built from the same rows. Errors travel as exceptions. A command line that
 * does not parse is answered next to the command it belongs to, and what else is thrown ends in
 * runCommand, which picks the message and the code. runTool has the last word, since output that
 * could not be written overrides a command's success.
 */
#include "tool/cli/tool_cli.h"

#include <iostream>
#include <iterator>
#include <new>
#include <string_view>

#include "tool/cli/create_args.h"
#include "tool/cli/create_command.h"
#include "tool/cli/extract_command.h"
#include "tool/cli/inspect_options.h"
#include "tool/cli/join_command.h"
#include "tool/cli/list_command.h"
#include "tool/cli/test_command.h"
#include "tool/errors.h"
#include "tool/text/nearest_word.h"
#include "tool/text/shown_text.h"
#include "tool/cli/trust_commands.h"

namespace sfx::tool {

namespace {

// One row of the command table. The options are held as a function, called whenever the specs are
// needed, so the parser, the synopsis and the help text work from the same list.
struct Subcommand {
  const char* name;
  const char* operands;  // behind the options in the synopsis
  const char* summary;   // one line on what it does
  const char* details;   // more for its --help, "" for none
  std::span<const OptionSpec> (*options)();
  // Takes the parsed line and returns the exit code. Commands that ignore the image are fitted to
  // this signature by withoutImage.
  int (*run)(const CommandLine& line, const StubImages& embedded);
};

// The inspecting commands have no use for the image.
template <int (*command)(const CommandLine&)>
int withoutImage(const CommandLine& line, const StubImages&) {
  // The command is a template argument, not a captured value, so each use makes a plain function
  // whose address fits Subcommand::run.
  return command(line);
}

// The order here is the order in the usage text. A new row is dispatched, listed, given help and
// offered as a suggestion without further changes. A summary must start with a lower-case ASCII
// letter and have no full stop, because subcommandHelp capitalises it and adds one. Details are
// printed as they stand, so they carry their own line breaks and end with one.
constexpr Subcommand kSubcommands[] = {
    {"create", "OUT INPUT...", "pack files, and folders whole, into the self-extracting file OUT",
     "Each INPUT is a file or a folder; a folder is packed whole, with its\n"
     "subfolders and empty folders. Members are stored under 8.3 names for the old\n"
     "program, short ones made where names are not; records it passes over keep\n"
     "each file's path on disk, its mode, its time and its SHA-256. A file over\n"
     "30081023 bytes is stored as pieces NAME.001, NAME.002, ... that our programs\n"
     "join. --dos makes a file for the old program alone, as before: 8.3 names\n"
     "(or --short-names), subfolders with -r, no records, no pieces. Symbolic\n"
     "links and special files are left out and said so on standard error; so is\n"
     "OUT itself.\n"
     "On a terminal, standard error shows progress: members and bytes done\n"
     "(KiB, MiB), a large member counted as it is packed.\n"
     "Notes are text in the locale's encoding (UTF-8), stored in code page 437:\n"
     "a byte-order mark at the start is passed over, a letter written with a\n"
     "combining accent (e and U+0301) is composed first (NFC), and every\n"
     "character code page 437 lacks is named at once.\n"
     "OUT - writes the file to standard output (what -v tells then goes to\n"
     "standard error; the file knows itself as SFX.EXE unless --name says).\n",
     createOptionSpecs, runCreate},
    {"join", "ARCHIVE OUT", "put the self-extractor in front of the bare archive ARCHIVE, giving OUT",
     "ARCHIVE must be a bare archive (as create --bare writes it), not a\n"
     "self-extracting file.\n",
     joinOptionSpecs, runJoin},
    {"list", "FILE [MEMBER...]", "show the notes and members of FILE, or of those named",
     "A member is named by the path it had on the sender's disk, where its file\n"
     "records one, else by its stored folder and name. An archive digest is\n"
     "checked: a mismatch is told on standard error.\n"
     "MEMBER and -x take patterns as extract does. A MEMBER that matches nothing is\n"
     "an error. FILE - reads the file from standard input.\n",
     listOptionSpecs, withoutImage<runList>},
    {"test", "FILE [MEMBER...]", "decode every member of FILE (or those named) and check its CRC",
     "A member is named as list names it, and checked against its digest too where\n"
     "its file records one. An archive digest that does not match the headers,\n"
     "names, data, notes and records it covers makes the test fail.\n"
     "MEMBER and -x take patterns as extract does. A MEMBER that matches nothing is\n"
     "an error. FILE - reads the file from standard input.\n",
     testOptionSpecs, withoutImage<runTest>},
    {"extract", "FILE [MEMBER...]", "expand the members of FILE, or those named, into files",
     "Each member goes into the folder stored for it, below DIR, under the path it\n"
     "had on the sender's disk where its file records one; -j puts them all\n"
     "straight into DIR. The sender's defaults apply: the folders are kept, and\n"
     "without -d the members go into the folder the sender named; -j and -d say\n"
     "otherwise.\n"
     "Each MEMBER is a name or a pattern (* ? [...]) matched in any case: without\n"
     "a folder against the member's name, with one (SUB\\NAME or SUB/NAME) against\n"
     "its stored folder and name; * keeps to one folder, ** reaches below it, and\n"
     "SUB/ or SUB/** is everything below SUB. It also names a member by the path\n"
     "it had on the sender's disk, by the same rules but with case counting.\n"
     "-x leaves out what its pattern matches. A MEMBER that matches nothing is an\n"
     "error.\n"
     "Without -o or -n each file in the way is asked about: [y]es, [n]o, [A]ll,\n"
     "[N]one. The archive's notes are shown, and a member's before it; names and\n"
     "notes are shown in UTF-8. Progress goes to standard output, problems to\n"
     "standard error. A member that cannot be written (its name or stored folder\n"
     "would lead out of DIR, its method is unknown, the file cannot be created or\n"
     "written) is a failure: the others are still expanded, and the exit code is 7.\n"
     "FILE - reads the file from standard input; nothing can be asked then, and a\n"
     "file in the way is kept unless -o is given.\n",
     extractOptionSpecs, withoutImage<runExtract>},
    {"keygen", "", "make a key pair for signing, in minisign's formats",
     "Without --password-file or -W the password is asked for on the terminal,\n"
     "twice; it is never taken from the command line. minisign -G makes the same\n"
     "kind of keys.\n",
     keygenOptionSpecs, withoutImage<runKeygen>},
    {"sign", "FILE", "sign FILE, its program image and archive, with a secret key",
     "The signature goes into FILE as its archive's last record and covers every\n"
     "byte in front of it; signing again replaces it. Sign before an Authenticode\n"
     "signature is added to a Windows program, never after. The key's password is\n"
     "asked for on the terminal unless --password-file is given.\n",
     signOptionSpecs, withoutImage<runSign>},
    {"verify", "FILE", "check the signature of FILE against a public key",
     "Exit code 0 only for a good signature by that key; 1 for a bad one, none, one\n"
     "by another key, or bytes added behind the signature.\n",
     verifyOptionSpecs, withoutImage<runVerify>},
};

// Matches the whole name, case counting, and gives nullptr for an unknown one. The pointer leads
// into the static table, so it stays valid and nobody frees it.
const Subcommand* findSubcommand(std::string_view name) {
  for (const Subcommand& s : kSubcommands) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

// "[-d DIR]" or "[--paths]": the short form where there is one.
std::string synopsisItem(const OptionSpec& o) {
  // A null valueName marks an option that takes no value, so nothing follows its name.
  std::string item = o.shortName != '\0' ? std::string("-") + o.shortName : std::string("--") + o.longName;
  if (o.valueName != nullptr) item += std::string(" ") + o.valueName;
  return "[" + item + "]";
}

// "sfxtool NAME [options...] OPERANDS", wrapped below 80 columns with the
// further lines lined up behind the command's name.
std::string synopsis(const Subcommand& s, const std::string& lead) {
  const std::string head = lead + "sfxtool " + s.name;
  // One more than the head, for the space behind it: with the lead of two spaces and "create" the
  // head is 16 characters, so further lines start with 17 spaces, right under the first option.
  const std::string indent(head.size() + 1, ' ');
  std::string out = head;
  // Offset in out at which the current line begins; the line's length is out.size() minus this.
  std::size_t lineStart = 0;
  auto add = [&](const std::string& item) {
    // Counts the joining space too: on a line of 70 characters an item of 8 still fits (79), one
    // of 9 goes to the next line. Items are never split, so "[-d DIR]" stays together.
    if (out.size() - lineStart + 1 + item.size() > 79) {
      out += "\n" + indent;
      // Taken after the append, so it points just behind the line break and the indent counts
      // towards the new line's length.
      lineStart = out.size() - indent.size();
      out += item;
    } else {
      out += " " + item;
    }
  };
  for (const OptionSpec& o : s.options()) add(synopsisItem(o));
  // The operands go in as a single item, so they wrap as one block. A command without operands
  // must skip this, or its synopsis would end in a stray space.
  if (*s.operands != '\0') add(s.operands);
  return out + "\n";
}

// "; did you mean create?" for a command that is a slip away from one, or "".
std::string nearestCommand(const std::string& word) {
  // The words runCommand handles itself are not in the table and have to be listed here. The views
  // point at literals, so they outlive the search.
  std::vector<std::string_view> names{"help", "version", "--help", "--version"};
  for (const Subcommand& s : kSubcommands) names.push_back(s.name);
  const std::string nearest = nearestWord(word, names);
  return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

// The brief reminder printed behind a command line error: it only says that there are options,
// where synopsis spells out each one.
std::string shortUsage(const Subcommand& s) {
  return std::string("usage: sfxtool ") + s.name + (s.options().empty() ? " " : " [OPTION...] ") + s.operands +
         "\nRun 'sfxtool " + s.name + " --help' for more.\n";
}

// Serves both the help text and the callers of exitCodeMeanings. exitCodeLines indents further
// lines by five columns, which lines up only while the codes have one digit.
constexpr ExitCodeMeaning kExitCodes[] = {
    {0, "done, every member good (a file the user chose to keep included)"},
    {1, "a member damaged: a CRC or digest mismatch; for test and extract also bytes skipped in front of a "
        "damaged header, or a missing end marker; for test an archive digest that does not match; for verify a "
        "signature bad, missing or by another key"},
    {2, "bad usage or input, not a file of this kind, or a MEMBER that matches nothing"},
    {7, "a read or write error, or a member that extract could not write"},
};

// "  N  meaning", the meaning wrapped below 80 columns.
std::string exitCodeLines() {
  std::string out = "Exit codes:\n";
  for (const ExitCodeMeaning& e : kExitCodes) {
    std::string line = "  " + std::to_string(e.code) + "  ";
    const std::string meaning = e.meaning;
    std::size_t start = 0;
    while (start < meaning.size()) {
      std::size_t end = meaning.size();
      // Whatever is left goes out whole if it fits in 79 columns. With the five characters of "  N
      // " in front, that leaves 74 for the text.
      if (line.size() + (end - start) > 79) {
        // Looks backwards from the first character that would not fit. A space found exactly there
        // is fine, as it is dropped: 74 characters of text then fill the line to 79.
        end = meaning.rfind(' ', start + (79 - line.size()));
        // Without a space inside this stretch the search finds nothing, or a space in front of
        // start. The rest then goes out as one overlong line, which also makes sure that the loop
        // moves on.
        if (end == std::string::npos || end <= start) end = meaning.size();
      }
      out += line + meaning.substr(start, end - start) + "\n";
      // Steps over the space at the break. After the last stretch this lands one past the end,
      // which ends the loop.
      start = end + 1;
      line = "     ";
    }
  }
  return out;
}

// A message of one or more lines: each line that is not a list item
// (indented) carries the program's name. The names in a message are shown
// as names are where it is made; a control byte that came in some other
// way is shown the same here.
void printError(const std::string& what) {
  // The loop tests at its end, so an empty message still gives one line with the program's name.
  // "a\n  b" comes out as "sfxtool: a" and then "  b" without the name.
  std::string::size_type start = 0;
  do {
    const std::string::size_type end = what.find('\n', start);
    const std::string line = what.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::cerr << (line.rfind("  ", 0) == 0 ? "" : "sfxtool: ") << shownName(line) << "\n";
    // A line break at the very end of the message puts start at its size, so no empty line is
    // printed for it.
    start = end == std::string::npos ? what.size() : end + 1;
  } while (start < what.size());
}

// Handles CommandLineError here, where the command is known and its short usage can be shown,
// whether the parser or the command itself threw it. Other exceptions pass on to runCommand.
int runSubcommand(const Subcommand& sub, const std::vector<std::string>& args, const StubImages& embedded) {
  try {
    const CommandLine line = parseCommandLine(args, sub.options(), sub.name);
    // Help is answered before the command runs, so asking for it touches no files.
    if (line.help) {
      std::cout << subcommandHelp(sub.name);
      return 0;
    }
    return sub.run(line, embedded);
  } catch (const CommandLineError& e) {
    std::cout.flush();
    std::cerr << "sfxtool: " << shownName(e.what()) << "\n" << shortUsage(sub);
    return kExitUsage;
  }
}

}  // namespace

// A view of the static table, valid for as long as the program runs.
std::span<const ExitCodeMeaning> exitCodeMeanings() { return kExitCodes; }

// Rows for the commands come from the table, but those for help and version are written by hand: a
// change to the words runCommand accepts has to be made here and in nearestCommand as well.
std::string usageText() {
  std::string text = "usage:\n";
  for (const Subcommand& s : kSubcommands) text += synopsis(s, "  ") + "      " + s.summary + "\n";
  text +=
      "  sfxtool -h, --help, help [COMMAND]\n"
      "      show this help; 'sfxtool COMMAND --help' shows a command's options\n"
      "  sfxtool -V, --version, version\n"
      "      show the version\n"
      "\n";
  text += exitCodeLines();
  text +=
      "\n"
      "Examples:\n"
      "  sfxtool create SAMPLE.EXE samples\n"
      "  sfxtool create DOC.EXE /usr/share/doc/bash --keep-folders --map DOC.MAP\n"
      "  sfxtool list SAMPLE.EXE --json\n"
      "  sfxtool test OLDDOS.EXE && sfxtool extract OLDDOS.EXE -d out\n"
      "  sfxtool extract -c SAMPLE.EXE FOX.TXT | less\n"
      "  sfxtool sign SAMPLE.EXE -s my.key && sfxtool verify SAMPLE.EXE -p my.pub\n"
      "  sfxtool create - samples --bare | ssh host sfxtool extract - -d samples\n";
  return text;
}

// Gives an empty string for a name that is not in the table, with no error, so callers check the
// name first or pass one taken from the table.
std::string subcommandHelp(const std::string& command) {
  const Subcommand* s = findSubcommand(command);
  if (s == nullptr) return "";
  std::string summary = s->summary;
  // Plain ASCII arithmetic: 'p' (112) - 97 + 65 gives 'P' (80). Anything but a lower-case letter
  // in front would be turned into some other character.
  summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
  std::string text = synopsis(*s, "usage: ");
  text += "\n" + summary + ".\n";
  if (*s->details != '\0') text += "\n" + std::string(s->details);
  text += "\nOptions:\n" + optionHelp(s->options());
  return text;
}

std::string versionText() { return std::string("sfxtool ") + SFX_VERSION + "\n"; }

namespace {

// Expects args without the program's own name, so args[0] is the command. It must come first: an
// option in front of it would be taken for an unknown command.
int runCommand(const std::vector<std::string>& args, const StubImages& embedded) {
  try {
    if (args.empty()) {
      std::cerr << "sfxtool: no command given\nusage: sfxtool COMMAND [OPTION...] ...\n"
                   "Run 'sfxtool --help' for the commands.\n";
      return kExitUsage;
    }
    const std::string& first = args[0];
    // Has to stand before the general help below, which accepts "help" with anything behind it.
    // "help create" shows that command's help, while "help" with an unknown name falls through to
    // the whole usage text and still returns 0.
    if (first == "help" && args.size() == 2 && findSubcommand(args[1]) != nullptr) {
      std::cout << subcommandHelp(args[1]);
      return 0;
    }
    if (first == "--help" || first == "-h" || first == "help") {
      std::cout << usageText();
      return 0;
    }
    if (first == "--version" || first == "-V" || first == "version") {
      std::cout << versionText();
      return 0;
    }
    const Subcommand* sub = findSubcommand(first);
    if (sub == nullptr) {
      std::cerr << "sfxtool: unknown command " << shownName(first) << nearestCommand(first)
                << "\nRun 'sfxtool --help' for the commands.\n";
      return kExitUsage;
    }
    // The command's name is left out, so the parser sees only options and operands.
    return runSubcommand(*sub, std::vector<std::string>(std::next(args.begin()), args.end()), embedded);
  } catch (const UsageError& e) {
    // Puts the output already written in front of the message when both go to the same place.
    std::cout.flush();
    printError(e.what());
    return kExitUsage;
  } catch (const IoError& e) {
    std::cout.flush();
    printError(e.what());
    return kExitIo;
  } catch (const std::bad_alloc&) {
    // This handler has to come before the one for std::exception, from which bad_alloc derives. It
    // prints a fixed text and builds no string, as there may be no memory for one.
    std::cerr << "sfxtool: out of memory\n";
    return kExitIo;
  } catch (const std::exception& e) {
    // Whatever no handler above knows counts as bad input, not as a read or write error.
    std::cerr << "sfxtool: " << shownName(e.what()) << "\n";
    return kExitUsage;
  }
}

}  // namespace

// The way in for the program. Exceptions derived from std::exception have become exit codes by the
// time runCommand returns.
int runTool(const std::vector<std::string>& args, const StubImages& embedded) {
  const int code = runCommand(args, embedded);
  // Output that could not be written is a failed write, whatever the
  // command did.
  std::cout.flush();
  // A failed write stays recorded in the stream, so this also notices one from early in the run.
  // Help sent to a full disk, for example, returns 0 from runCommand but ends as kExitIo here. A
  // command that already returned kExitIo keeps its code without a second message.
  if (std::cout || code == kExitIo) return code;
  std::cerr << "sfxtool: cannot write the output\n";
  return kExitIo;
}

}  // namespace sfx::tool
