/*
 * Checks takeCreateOptions, which moves the options it knows out of an argument list into a
 * CreateOptions and returns the other arguments in their old order. Two helpers flatten the notes
 * into strings and pairs, so that each case is compared with plain literals. The last test holds
 * the values that end in a UsageError instead.
 */
#include <gtest/gtest.h>

#include "tool/create/options.h"
#include "tool/errors.h"

namespace sfx::tool {
namespace {

using Args = std::vector<std::string>;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The archive notes as "T:text" and "F:file".
Args archiveNotesOf(const CreateOptions& o) {
  Args shown;
  // The prefix keeps the source in the comparison: without it a text "a.txt" and a file "a.txt"
  // would look the same.
  for (const NoteSource& n : o.archiveNotes) shown.push_back((n.fromFile ? "F:" : "T:") + n.value);
  return shown;
}

Pairs memberNotesOf(const CreateOptions& o) {
  Pairs shown;
  for (const MemberNoteSource& n : o.memberNotes) shown.emplace_back(n.member, n.file);
  return shown;
}

TEST(CreateOptions, TakesItsOwnOptionsInOrderAndPassesTheRestOn) {
  struct Case {
    Args args;
    Args rest;
    Args archiveNotes;
    Pairs memberNotes;
    bool paths;
  };
  // "--note=" is accepted and gives an empty text, while "--note-file=" is refused further down. A
  // member named twice keeps both notes, in the order given.
  const Case cases[] = {
      {{"out.exe", "in"}, {"out.exe", "in"}, {}, {}, false},
      {{"out.exe", "--paths", "in"}, {"out.exe", "in"}, {}, {}, true},
      {{"--note-file", "a.txt", "o", "--note", "two words", "i", "--note-file=b=c.txt", "--note="},
       {"o", "i"},
       {"F:a.txt", "T:two words", "F:b=c.txt", "T:"},
       {},
       false},
      // NAME ends at the first "="; FILE may hold more.
      {{"o", "--member-note", "read.me=n1", "--member-note=SUB\\X.TXT=a=b", "i", "--member-note", "read.me=n2"},
       {"o", "i"},
       {},
       {{"read.me", "n1"}, {"SUB\\X.TXT", "a=b"}, {"read.me", "n2"}},
       false},
      // The value of a shared option stays with it, whatever it looks like.
      {{"o", "i", "--name", "--paths", "--stub", "--note", "--method", "11"},
       {"o", "i", "--name", "--paths", "--stub", "--note", "--method", "11"},
       {},
       {},
       false},
      {{"o", "i", "--name=X.EXE", "--paths"}, {"o", "i", "--name=X.EXE"}, {}, {}, true},
      // Behind "--" everything is an operand.
      {{"o", "--", "--paths", "--note", "x"}, {"o", "--", "--paths", "--note", "x"}, {}, {}, false},
      // Unknown options are parseArgs' to refuse.
      {{"o", "i", "--colour", "--bare"}, {"o", "i", "--colour", "--bare"}, {}, {}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Fresh for each case, so that notes taken in one do not show up in the next.
    CreateOptions o;
    EXPECT_EQ(takeCreateOptions(c.args, o), c.rest) << shown;
    EXPECT_EQ(archiveNotesOf(o), c.archiveNotes) << shown;
    EXPECT_EQ(memberNotesOf(o), c.memberNotes) << shown;
    EXPECT_EQ(o.paths, c.paths) << shown;
  }
}

TEST(CreateOptions, VerboseInEitherForm) {
  for (const Args& args : {Args{"o", "-v", "i"}, Args{"o", "i", "--verbose"}}) {
    CreateOptions o;
    EXPECT_EQ(takeCreateOptions(args, o), (Args{"o", "i"}));
    EXPECT_TRUE(o.verbose);
  }
  // Behind "--" the same "-v" is an operand: it stays in the returned list and the flag keeps its
  // default.
  CreateOptions o;
  EXPECT_EQ(takeCreateOptions({"o", "i", "--", "-v"}, o), (Args{"o", "i", "--", "-v"}));
  EXPECT_FALSE(o.verbose);
}

TEST(CreateOptions, RefusesMalformedValues) {
  // Three kinds of refusal: a value missing at the end of the line, a value with an empty or
  // absent part, and a value given to a flag that takes none.
  const Args cases[] = {
      {"o", "i", "--note"},
      {"o", "i", "--note-file"},
      {"o", "i", "--note-file="},
      {"o", "i", "--member-note"},
      {"o", "i", "--member-note", "noequals"},
      {"o", "i", "--member-note", "=file"},
      {"o", "i", "--member-note", "NAME="},
      {"o", "i", "--paths=yes"},
      {"o", "i", "--verbose=yes"},
  };
  for (const Args& args : cases) {
    CreateOptions o;
    EXPECT_THROW(takeCreateOptions(args, o), UsageError) << args.back();
  }
}

}  // namespace
}  // namespace sfx::tool
