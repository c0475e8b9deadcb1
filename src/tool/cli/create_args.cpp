/*
 * Holds the option tables of create and join and turns a parsed command line into CreateOptions or
 * JoinOptions. The id in a table row comes back in each GivenOption, and that id selects the field
 * to fill. A value that can be judged alone is checked as it is copied, while options that exclude
 * each other are compared only after all have been applied, so their order on the command line
 * does not matter. Refusals leave as exceptions, so a caller does not get half-filled options.
 */
#include "tool/cli/create_args.h"

#include <algorithm>
#include <iterator>

#include "archive/extension_record.h"
#include "tool/create/stub_image.h"
#include "tool/errors.h"

namespace sfx::tool {

namespace {

// The ids count up from 0 and so stay clear of kHelpOption, which is -1. Both tables draw on them,
// and their order here has no bearing on the help.
enum Option {
  kName, kTarget, kStub, kBare, kMethod, kPaths, kShortNames, kDos, kKeepFolders, kDefaultDir, kMap, kExclude,
  kFollowSymlinks,
  kNote, kNoteFile, kMemberNote, kRawNotes, kForce, kVerbose, kQuiet, kJobs, kBest,
};

constexpr const char* kForceHelp = "replace OUT even when it is not a self-extracting\nfile or an archive";

// Parsing and help both go by these rows: a null value name makes a flag, and the help keeps the
// order of the rows. A new row also needs a case in takeCreateOption, whose switch has no default;
// without one the option would be accepted and do nothing.
constexpr OptionSpec kCreateSpecs[] = {
    {kName, '\0', "name", "NAME.EXE",
     "the name the file knows itself by (default: OUT's\nfile name as an 8.3 name, a short one made when\nit is not; at most 12 characters)"},
    {kTarget, '\0', "target", "SYSTEM",
     "make the file for linux or windows, in any case\n(default: the system sfxtool runs on)"},
    {kStub, '\0', "stub", "FILE", "use FILE as the self-extractor program"},
    {kBare, '\0', "bare", nullptr, "write the archive alone, with no program in front"},
    {kMethod, '\0', "method", "M",
     "2 (stored), 10 (dict) or 11 (slide), by number or\nname; auto the smallest for each member (default)"},
    {kKeepFolders, '\0', "keep-folders", nullptr,
     "expand into the stored folders by default, as if\nthe recipient gave /P"},
    {kDefaultDir, '\0', "default-dir", "NAME",
     "the folder to expand into when the recipient names\nnone (relative, '/' between folders)"},
    {kDos, '\0', "dos", nullptr,
     "for the old program only: 8.3 names required, folders\nonly with -r, no records of ours, no files in pieces"},
    {kPaths, 'r', "paths", nullptr,
     "with --dos: pack the subfolders too, storing each\nmember's folder (always so without --dos)"},
    {kShortNames, '\0', "short-names", nullptr,
     "with --dos: give every name that is not an 8.3 name\na short one (LONGNA~1.TXT; always so without --dos)"},
    {kMap, '\0', "map", "FILE", "write every stored name that differs from the name\non disk, and the path it stands for"},
    {kExclude, 'x', "exclude", "PATTERN",
     "leave out what PATTERN matches, in any case: a name\nanywhere, or with a '/' a path below the folder\ngiven (repeatable); one that matches nothing is told"},
    {kFollowSymlinks, '\0', "follow-symlinks", nullptr, "pack what symbolic links point to"},
    {kNote, '\0', "note", "TEXT", "a note shown before anything is expanded, then\n\"Continue?\" (repeatable)"},
    {kNoteFile, '\0', "note-file", "FILE", "the same with the text of FILE"},
    {kMemberNote, '\0', "member-note", "NAME=FILE",
     "a note shown before member NAME: its stored name\n(SUB\\NAME in a folder) or its file's path (sub/Name)"},
    {kRawNotes, '\0', "raw-notes", nullptr,
     "store note texts byte for byte, for notes already in\ncode page 437"},
    {kForce, 'f', "force", nullptr, kForceHelp},
    {kVerbose, 'v', "verbose", nullptr, "tell the size of the program image put in front,\nand list each member as it is packed"},
    {kQuiet, 'q', "quiet", nullptr, "say nothing of what is left out; no progress"},
    {kJobs, 'j', "jobs", "N", "pack on N threads (default: one per processor);\nthe file is the same for any N"},
    {kBest, '\0', "best", nullptr, "pack method 11 harder: a deeper search and more\npasses, for a little less in some twice the time"},
};

constexpr OptionSpec kJoinSpecs[] = {
    {kName, '\0', "name", "NAME.EXE",
     "the name the file knows itself by (default: OUT's\nfile name as an 8.3 name, a short one made when\nit is not)"},
    {kTarget, '\0', "target", "SYSTEM",
     "make the file for linux or windows, in any case\n(default: the system sfxtool runs on)"},
    {kStub, '\0', "stub", "FILE", "use FILE as the self-extractor program"},
    {kForce, 'f', "force", nullptr, kForceHelp},
};

// A file name given as an option's value.
std::string fileValue(const GivenOption& o) {
  if (o.value.empty()) throw UsageError(o.spelled + " needs a file");
  return o.value;
}

// A system named as --target's value; one it does not know is refused.
std::string targetValue(const GivenOption& o) {
  // Called for its refusal alone; the parsed system is dropped and the text is kept as typed.
  parseTarget(o.value);
  return o.value;
}

// --default-dir's folder: relative, '/' between its folders ('\' taken for
// one), no "." or ".." among them, no control characters, no drive.
std::string defaultDirValue(const GivenOption& o) {
  std::string dir = o.value;
  // Done ahead of the checks so that they see one kind of separator: "DOCS\..\X" becomes
  // "DOCS/../X" and is refused for its "..".
  std::replace(dir.begin(), dir.end(), '\\', '/');
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Does not return: it leaves by the throw, so each check can build on those before it, as
  // dir.front() does on dir not being empty. The message quotes the value as typed, not with its
  // slashes changed.
  const auto refuse = [&](const std::string& why) -> std::string {
    throw UsageError(o.spelled + " takes a folder below the destination, " + why + ", not " + o.value);
  };
  // Trailing slashes are dropped only down to one character, so "///" arrives here as "/" and is
  // refused like an empty value.
  if (dir.empty() || dir == "/") refuse("a name");
  if (dir.front() == '/' || dir.find(':') != std::string::npos) refuse("relative, without a drive");
  if (dir.size() > kMaxRecordPathBytes) refuse("of at most " + std::to_string(kMaxRecordPathBytes) + " bytes");
  for (char c : dir) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast the letters of a
    // UTF-8 name would count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) refuse("without control characters");
  }
  // For "A/B", start goes 0, 2, 4 and the loop ends past the size of 3. In "A//B" the part at
  // start 2 is empty and is refused.
  for (std::size_t start = 0; start <= dir.size();) {
    std::size_t end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    const std::string part = dir.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") refuse("without empty, . or .. folders");
    start = end + 1;
  }
  return dir;
}

// Called for each given option in turn. A repeated single value overwrites the one before, so the
// last --method wins, while excludes and notes add up.
void takeCreateOption(const GivenOption& o, CreateOptions& c) {
  switch (static_cast<Option>(o.id)) {
    case kName:
      c.selfName = o.value;
      // Tells an empty --name from none at all, as selfName is empty in both cases.
      c.selfNameGiven = true;
      break;
    case kTarget:
      c.target = targetValue(o);
      break;
    case kStub:
      c.stub = fileValue(o);
      break;
    case kBare:
      c.bare = true;
      break;
    case kMethod:
      c.method = parseMethod(o.value);
      break;
    case kPaths:
      c.paths = true;
      break;
    case kShortNames:
      c.shortNames = true;
      break;
    case kDos:
      c.dos = true;
      break;
    case kKeepFolders:
      c.keepFolders = true;
      break;
    case kDefaultDir:
      c.defaultDir = defaultDirValue(o);
      break;
    case kMap:
      c.map = fileValue(o);
      break;
    case kExclude:
      if (o.value.empty()) throw UsageError(o.spelled + " needs a pattern");
      c.excludes.push_back(o.value);
      break;
    case kFollowSymlinks:
      c.followSymlinks = true;
      break;
    case kNote:
      // The flag says whether the value is a file's name or the text itself. --note and
      // --note-file share one list, which keeps their order relative to each other.
      c.archiveNotes.push_back({false, o.value});
      break;
    case kNoteFile:
      c.archiveNotes.push_back({true, fileValue(o)});
      break;
    case kMemberNote:
      c.memberNotes.push_back(parseMemberNote(o.value));
      break;
    case kRawNotes:
      c.rawNotes = true;
      break;
    case kForce:
      c.force = true;
      break;
    case kVerbose:
      c.verbose = true;
      break;
    case kQuiet:
      c.quiet = true;
      break;
    case kJobs:
      c.jobs = parseJobs(o.value);
      break;
    case kBest:
      c.best = true;
      break;
  }
}

}  // namespace

std::span<const OptionSpec> createOptionSpecs() { return kCreateSpecs; }

CreateOptions createOptionsFrom(const CommandLine& line) {
  // Comes before the options, so missing operands are told ahead of a bad value. A line with
  // `help` set has no operands and would be refused here; the caller must deal with help first.
  if (line.operands.size() < 2) throw CommandLineError("create needs OUT and at least one INPUT", "create");
  CreateOptions c;
  c.out = line.operands[0];
  c.inputs.assign(std::next(line.operands.begin()), line.operands.end());
  for (const GivenOption& o : line.options) takeCreateOption(o, c);
  // Tested after the loop, so --dos may stand before or after the option it rules out. If both of
  // the others are given, the message names --keep-folders.
  if (c.dos && (c.keepFolders || !c.defaultDir.empty())) {
    throw UsageError(std::string(c.keepFolders ? "--keep-folders" : "--default-dir") +
                     " is written in a record of ours, and --dos writes none");
  }
  return c;
}

std::span<const OptionSpec> joinOptionSpecs() { return kJoinSpecs; }

JoinOptions joinOptionsFrom(const CommandLine& line) {
  if (line.operands.size() != 2) throw CommandLineError("join needs ARCHIVE and OUT", "join");
  JoinOptions j;
  j.archive = line.operands[0];
  j.out = line.operands[1];
  for (const GivenOption& o : line.options) {
    if (o.id == kName) {
      j.selfName = o.value;
      j.selfNameGiven = true;
    } else if (o.id == kTarget) {
      j.target = targetValue(o);
    } else if (o.id == kForce) {
      j.force = true;
    } else {
      // Stands for kStub, the one id of kJoinSpecs left over. A row added to that table needs its
      // own branch above, or its value would be taken as the stub's file.
      j.stub = fileValue(o);
    }
  }
  return j;
}

}  // namespace sfx::tool
