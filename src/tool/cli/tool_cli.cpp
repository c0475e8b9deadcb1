#include "tool/cli/tool_cli.h"

#include <iostream>
#include <iterator>
#include <new>
#include <span>
#include <string_view>

#include "tool/errors.h"
#include "tool/cli/create_command.h"
#include "tool/cli/extract_command.h"
#include "tool/cli/join_command.h"
#include "tool/cli/list_command.h"
#include "tool/cli/test_command.h"

namespace sfx::tool {

namespace {

struct Subcommand {
  const char* name;
  const char* usage;  // the operands and options, after "sfxtool NAME "
  const char* help;   // one line on what it does
  int (*run)(const std::vector<std::string>& args, std::span<const std::uint8_t> embeddedStub);
};

// The inspecting commands have no use for the image.
template <int (*command)(const std::vector<std::string>&)>
int withoutImage(const std::vector<std::string>& args, std::span<const std::uint8_t>) {
  return command(args);
}

constexpr Subcommand kSubcommands[] = {
    {"create",
     "OUT INPUT... [--name NAME.EXE] [--bare] [--stub FILE] [--method 2|10|11|auto] [--paths]\n"
     "                 [--note TEXT] [--note-file FILE] [--member-note NAME=FILE] [-v]",
     "pack files and the files of folders into the self-extracting file OUT", runCreate},
    {"join", "ARCHIVE OUT [--name NAME.EXE] [--stub FILE]",
     "put the self-extractor in front of the bare archive ARCHIVE, giving OUT", runJoin},
    {"list", "FILE [--json]", "show the notes and members of FILE", withoutImage<runList>},
    {"test", "FILE", "decode every member of FILE and check its CRC, writing nothing", withoutImage<runTest>},
    {"extract", "FILE [-d DIR] [--overwrite] [--paths] [--quiet]",
     "expand the members of FILE into DIR (default: the current folder)", withoutImage<runExtract>},
};

const Subcommand* findSubcommand(std::string_view name) {
  for (const Subcommand& s : kSubcommands) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

}  // namespace

std::string usageText() {
  std::string text = "usage:\n";
  for (const Subcommand& s : kSubcommands) {
    text += std::string("  sfxtool ") + s.name + " " + s.usage + "\n      " + s.help + "\n";
  }
  text +=
      "  sfxtool --help\n"
      "\n"
      "Member names must be 8.3 names; they are stored upper-cased.\n"
      "  --name NAME.EXE  the name the self-extracting file knows itself by\n"
      "                   (default: OUT's file name, upper-cased; at most 12 characters)\n"
      "  --bare           write the archive alone, with no program in front\n"
      "  --stub FILE      use FILE as the self-extractor program\n"
      "  --paths          create: pack the subfolders of folders too, and store each\n"
      "                   member's folder (8.3 names, at most 79 characters in all)\n"
      "  --note TEXT, --note-file FILE\n"
      "                   a note shown before anything is expanded, then \"Continue?\"\n"
      "                   (repeatable; shown in the order given; no NUL bytes)\n"
      "  --member-note NAME=FILE\n"
      "                   a note shown before member NAME (SUB\\NAME with --paths)\n"
      "  --method M       2 stored, 10 or 11 packed, auto the smallest per member (default)\n"
      "  -v, --verbose    create: tell the size of the self-extractor image put in front\n"
      "\n"
      "FILE for list, test and extract: a self-extracting file made by sfxtool, one made\n"
      "for MS-DOS (the archive behind its MZ image), or a bare archive.\n"
      "  --json           list as JSON\n"
      "  -d, --dir DIR    extract into DIR; missing folders are made\n"
      "  --overwrite      replace existing files without asking (otherwise each is asked)\n"
      "  --paths          put members into the folders stored in the archive, below DIR\n"
      "  --quiet          print nothing; existing files are kept unless --overwrite\n"
      "\n"
      "Exit codes: 0 done, all members good; 1 at least one member damaged (CRC mismatch,\n"
      "or for test a damaged archive); 2 not a file of this kind, or bad usage or input;\n"
      "7 a read or write error.\n"
      "Examples:\n"
      "  sfxtool create SAMPLE.EXE samples --method auto\n"
      "  sfxtool list SAMPLE.EXE --json\n"
      "  sfxtool test OLDDOS.EXE && sfxtool extract OLDDOS.EXE -d out --paths\n";
  return text;
}

int runTool(const std::vector<std::string>& args, std::span<const std::uint8_t> embeddedStub) {
  try {
    if (args.empty()) {
      std::cerr << "sfxtool: no command given\n" << usageText();
      return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      std::cout << usageText();
      return 0;
    }
    const Subcommand* sub = findSubcommand(args[0]);
    if (sub == nullptr) throw UsageError("unknown command " + args[0] + " (see sfxtool --help)");
    return sub->run(std::vector<std::string>(std::next(args.begin()), args.end()), embeddedStub);
  } catch (const UsageError& e) {
    std::cerr << "sfxtool: " << e.what() << "\n";
    return kExitUsage;
  } catch (const IoError& e) {
    std::cerr << "sfxtool: " << e.what() << "\n";
    return kExitIo;
  } catch (const std::bad_alloc&) {
    std::cerr << "sfxtool: out of memory\n";
    return kExitIo;
  } catch (const std::exception& e) {
    std::cerr << "sfxtool: " << e.what() << "\n";
    return kExitUsage;
  }
}

}  // namespace sfx::tool
