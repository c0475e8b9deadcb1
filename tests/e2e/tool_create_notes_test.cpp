// sfxtool create with notes and stored folders, then the self-extracting file
// it made, both run as processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"
#include "tool/create/dos_names.h"

namespace sfx::test {
namespace {

// Checks, through real processes, that notes are shown where and when they should be, that stored
// folders come back, and that bad input leaves no SETUP.EXE behind. Each test fills a fresh
// Workspace with files, calls create(), and on success usually calls run() and compares the
// console text byte for byte with lines put together by expanded(). Input files must exist before
// create(), and run() needs a create() that succeeded. Notes are checked with typed answers, with
// /N, and through the list command.
const std::string kQuestion = "Continue? [Y/N]:";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A temporary folder in which sfxtool builds SETUP.EXE, which then runs there.
class Workspace : public ToolWorkspace {
 public:
  // Takes args by value, since the program, the command and the output name are inserted in front.
  // Every archive is thus SETUP.EXE, the name run() starts and the refusal tests look for.
  ProcessResult create(std::vector<std::string> args) const {
    args.insert(args.begin(), {sfxtoolProgram(), "create", "SETUP.EXE"});
    return runProgram(args, path());
  }
  // The last argument to runProgram is true only when there are no keys, so a test that expects a
  // question to be answered must pass keys.
  ProcessResult run(const std::vector<std::string>& arguments, const std::string& keys = "") const {
    std::vector<std::string> argv{*this / "SETUP.EXE"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, path(), keys, keys.empty());
  }
};

// The lines of members expanded into out\ (destination given as "out").
std::string expanded(const std::vector<std::string>& members) {
  // Lines follow the order of the list, which must therefore be the order in the archive. Nested
  // members need backslashes: "Sub\\x.txt" gives the line for out\Sub\x.txt.
  std::string s;
  for (const std::string& m : members) s += goodLine("out\\" + m);
  return s;
}

TEST(ToolCreateNotes, ArchiveNotesInTheOrderGivenEachFollowedByTheQuestion) {
  Workspace w;
  w.file("one.txt", "First note,\r\nfrom a file.");
  w.file("three.txt", "");
  w.file("a.txt", "a");
  ASSERT_EQ(w.create({"a.txt", "--note-file", "one.txt", "--note", "Second", "--note-file=three.txt"}).exitCode, 0);
  // The note file has no line end after its last line; the console adds one, so that the question
  // starts on its own line. The empty note still gives a blank line and a question.
  const std::string one = "First note,\r\nfrom a file.\r\n" + kQuestion;
  const std::string two = "Second\r\n" + kQuestion;
  const std::string three = "\r\n" + kQuestion;
  struct Case {
    std::vector<std::string> arguments;
    std::string keys;
    std::string console;
    bool expanded;
  };
  // Each key is echoed as typed, so "yYy" shows y, Y, y. With "yn" the second answer stops the
  // run: the third note is not shown and nothing is expanded, yet the exit code stays 0. /N drops
  // the questions and keeps the notes, the empty one as a bare line end.
  const Case cases[] = {
      {{"out"}, "yYy", one + "y\r\n" + two + "Y\r\n" + three + "y\r\n", true},
      {{"out"}, "yn", one + "y\r\n" + two + "n\r\n", false},
      {{"out"}, "N", one + "N\r\n", false},
      {{"out", "/N"}, "", "First note,\r\nfrom a file.\r\nSecond\r\n\r\n", true},
  };
  for (const Case& c : cases) {
    // The first case leaves out/a.txt behind, which would make the declined cases after it fail.
    std::filesystem::remove_all(w / "out");
    const ProcessResult r = w.run(c.arguments, c.keys);
    EXPECT_EQ(r.exitCode, 0) << c.keys;
    EXPECT_EQ(r.out, c.console + (c.expanded ? expanded({"a.txt"}) : "")) << c.keys;
    EXPECT_EQ(fileExists(w / "out/a.txt"), c.expanded) << c.keys;
  }
}

TEST(ToolCreateNotes, MemberNotesComeRightBeforeTheirMember) {
  Workspace w;
  // Each file holds its own path, so the content read back at the end tells which member it came
  // from.
  for (const char* f : {"in/a.txt", "in/b.txt", "in/c.txt"}) w.file(f, f);
  w.file("nb.txt", "About b");
  w.file("nc1.txt", "About c,");
  w.file("nc2.txt", "once more");
  // The names differ in case from those on disk, and the note for b stands between the two for c.
  // Both pass only if names match without regard to case and one member's notes keep their order.
  const ProcessResult made = w.create({"in", "--member-note", "c.TXT=nc1.txt", "--member-note=B.txt=nb.txt",
                                       "--member-note", "C.txt=nc2.txt", "--note", "Archive"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const ProcessResult r = w.run({"out", "/N"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Archive\r\n" + expanded({"a.txt"}) + "About b\r\n" + expanded({"b.txt"}) + "About c,\r\n" +
                       "once more\r\n" + expanded({"c.txt"}));
  EXPECT_EQ(readFile(w / "out/c.txt"), "in/c.txt");
}

// The tree below `dir` with every path upper-cased, as /P rebuilds it.
std::map<std::string, std::string> upperCasedTree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  // Paths that differ only in case would share one key, the later replacing the earlier, so this
  // suits only trees without such pairs.
  for (const auto& [path, content] : listTree(dir)) tree[tool::upperCased(path)] = content;
  return tree;
}

TEST(ToolCreateNotes, NoteFilesAreTakenPastAByteOrderMarkAndComposed) {
  struct Case {
    std::string file;   // the note file's bytes
    std::string shown;  // the note as list shows it
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xBF"
  // with an e right behind it would be read as one longer escape.
  const Case cases[] = {
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Cafe\xCC\x81", "Caf\xC3\xA9"},                                  // e and U+0301
      {"\xEF\xBB\xBF" "Hello", "Hello"},                               // UTF-8's byte-order mark
      {"\xEF\xBB\xBF" "e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},      // both at once
      {"u\xCC\x88" "ber A\xCC\x8A n\xCC\x83", "\xC3\xBC" "ber \xC3\x85 \xC3\xB1"},  // diaeresis, ring, tilde
  };
  for (const Case& c : cases) {
    Workspace w;
    w.file("a.txt", "a");
    w.file("note.txt", c.file);
    // One file serves as archive note and as member note, so that both routes are checked for the
    // same composing.
    const ProcessResult made = w.create({"a.txt", "--note-file", "note.txt", "--member-note", "a.txt=note.txt"});
    ASSERT_EQ(made.exitCode, 0) << c.file << made.err;
    const ProcessResult listed = w.tool({"list", "SETUP.EXE"});
    EXPECT_EQ(listed.exitCode, 0) << c.file;
    // The line ends on both sides make this match a whole line; a byte-order mark left in front of
    // the text would break it.
    EXPECT_TRUE(contains(listed.out, "\nArchive note: " + c.shown + "\n")) << c.file << listed.out;
    EXPECT_TRUE(contains(listed.out, "\n  note: " + c.shown + "\n")) << c.file << listed.out;
  }
}

TEST(ToolCreateNotes, EveryCharacterCodePage437LacksInEveryNoteIsToldAtOnce) {
  Workspace w;
  w.file("a.txt", "a");
  w.file("one.txt", "\xEF\xBB\xBF\xE2\x9C\x93 done\n\xE2\x80\x93 e\xCC\xA7 \xE2\x9C\x93");
  w.file("two.txt", "\xE2\x82\xAC 5");
  // The length is given because the text holds zero bytes; without it the string would end at the
  // first one.
  w.file("wide.txt", std::string("\xFF\xFEh\0i\0", 6));
  const ProcessResult r = w.create({"a.txt", "--note-file", "one.txt", "--note", "fine", "--note", "\xE2\x9C\x97",
                                    "--member-note", "a.txt=two.txt", "--member-note", "a.txt=wide.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  // Notes are reported in the order given, and a bad one does not end the check. The count is of
  // different characters: U+2713 occurs twice in one.txt but counts once among the 3. The note
  // "fine" gets no line.
  EXPECT_EQ(r.err,
            "sfxtool: the note one.txt holds 3 characters that code page 437 cannot show:\n"
            "  U+2713 (\xE2\x9C\x93) at line 1, column 1, 2 times in all\n"
            "  U+2013 (\xE2\x80\x93) at line 2, column 1\n"
            "  U+0229 (\xC8\xA9) at line 2, column 3\n"
            "sfxtool: the note given with --note holds 1 character that code page 437 cannot show:\n"
            "  U+2717 (\xE2\x9C\x97) at line 1, column 1\n"
            "sfxtool: the note two.txt holds 1 character that code page 437 cannot show:\n"
            "  U+20AC (\xE2\x82\xAC) at line 1, column 1\n"
            "sfxtool: the note wide.txt is UTF-16 text (it begins with a UTF-16 byte-order mark); save it as UTF-8\n");
  EXPECT_FALSE(fileExists(w / "SETUP.EXE"));
}

TEST(ToolCreateNotes, NestedFoldersComeBackAsTheSameTreeUnderP) {
  Workspace w;
  w.file("in/top.txt", "top");
  w.file("in/Sub/top.txt", "the same name one folder down");
  w.file("in/Sub/x.txt", "x");
  w.file("in/Sub/Deeper/y.txt", "y");
  w.file("in/other/z.dat", "z");
  w.folder("in/empty");
  w.file("in/other/nested/empty/more/m", "m");
  w.file("extra.txt", "given as a file");
  w.file("note.txt", "Deep down");
  // The member is named by its path below "in", with slashes and in lower case, though the folders
  // on disk are Sub and Deeper.
  const ProcessResult made = w.create({"--paths", "in", "extra.txt", "--member-note", "sub/deeper/y.txt=note.txt"});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  const ProcessResult r = w.run({"out", "/P"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The paths as on disk, from our records.
  EXPECT_EQ(r.out, expanded({"top.txt", "Sub\\top.txt", "Sub\\x.txt"}) + "Deep down\r\n" +
                       expanded({"Sub\\Deeper\\y.txt", "other\\z.dat", "other\\nested\\empty\\more\\m",
                                 "extra.txt"}));
  // The given folder "in" is no part of the stored paths, so its content lies directly in out,
  // next to extra.txt.
  std::map<std::string, std::string> expected = listTree(w / "in");
  expected["extra.txt"] = "given as a file";
  EXPECT_EQ(listTree(w / "out"), expected);

  // Without /P the folders are not used: everything lands in out\, where the
  // second top.txt replaces the first under /W.
  const ProcessResult flat = w.run({"flat", "/W"});
  EXPECT_EQ(flat.exitCode, 0);
  // Seven members, two of them named top.txt, leave six files.
  EXPECT_EQ(listTree(w / "flat").size(), 6u);
  EXPECT_EQ(readFile(w / "flat/top.txt"), "the same name one folder down");
}

TEST(ToolCreateNotes, TheLongestStoredPathIsTakenAndExpanded) {
  Workspace w;
  std::string deep = "in";
  for (int i = 0; i < 8; ++i) deep += "/abcdefgh";
  w.file(deep + "/abcdef/f.txt", "deep");  // "ABCDEFGH\" eight times and "ABCDEF\": 79 characters
  ASSERT_EQ(w.create({"in", "--paths", "--dos"}).exitCode, 0);
  const ProcessResult r = w.run({"out", "/P"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::string stored;
  for (int i = 0; i < 8; ++i) stored += "ABCDEFGH\\";
  stored += "ABCDEF\\";
  // Guards the test's own path: 8 times 9 characters plus 7 is 79, and any other length would no
  // longer try the limit.
  ASSERT_EQ(stored.size(), 79u);
  EXPECT_EQ(r.out, expanded({stored + "F.TXT"}));
  EXPECT_EQ(upperCasedTree(w / "out"), upperCasedTree(w / "in"));
}

TEST(ToolCreateNotes, BadFoldersNotesAndNamesAreRefusedAndNothingIsWritten) {
  // Eight times 9 characters plus "ABCDEFG\" makes 80, one more than the longest path taken above.
  std::string tooDeep = "in";
  for (int i = 0; i < 8; ++i) tooDeep += "/abcdefgh";
  tooDeep += "/abcdefg/f.txt";  // 80 characters stored
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::vector<std::string> inError;
  };
  // Each row gives the files, the arguments and the pieces of text the error must hold. Cutting 5
  // characters from tooDeep removes "f.txt" and leaves the folder with its slash. The rows with
  // Sub beside SUB, or SUB beside sub, need a file system that tells case apart.
  const Case cases[] = {
      {{{"in/longfoldername/a.txt", "a"}}, {"in", "--paths", "--dos"}, {"\n  in/longfoldername/\n", "8.3"}},
      {{{"in/ok/a.b.c/a.txt", "a"}}, {"in", "--paths", "--dos"}, {"\n  in/ok/a.b.c/\n", "8.3"}},
      {{{"in/sp ace/a.txt", "a"}}, {"in", "--paths", "--dos"}, {"\n  in/sp ace/\n", "8.3"}},
      {{{tooDeep, "f"}}, {"in", "--paths", "--dos"}, {tooDeep.substr(0, tooDeep.size() - 5), "80 characters", "79"}},
      {{{"in/a.txt", "a"}, {"zeros.txt", std::string("one\0two", 7)}},
       {"in", "--note-file", "zeros.txt"},
       {"zeros.txt", "NUL"}},
      {{{"in/a.txt", "a"}, {"zeros.txt", std::string("\0", 1)}},
       {"in", "--member-note", "a.txt=zeros.txt"},
       {"zeros.txt", "NUL"}},
      {{{"in/a.txt", "a"}}, {"in", "--note-file", "missing.txt"}, {"missing.txt"}},
      {{{"in/a.txt", "a"}, {"n.txt", "n"}}, {"in", "--member-note", "b.txt=n.txt"}, {"b.txt", "no member"}},
      {{{"in/a.txt", "a"}, {"in/sub/a.txt", "a"}, {"n.txt", "n"}},
       {"in", "--paths", "--member-note", "a.txt=n.txt"},
       {"more than one member", "SUB\\A.TXT"}},
      // Folders differ in case only: both become SUB\.
      {{{"in/Sub/a.txt", "1"}, {"in/SUB/A.TXT", "2"}},
       {"in", "--paths", "--dos"},
       {"in/SUB/A.TXT", "in/Sub/a.txt", "SUB\\A.TXT"}},
      // A member beside a stored folder of its own name.
      {{{"in/SUB", "file"}, {"in/sub/a.txt", "a"}}, {"in", "--paths", "--dos"}, {"in/SUB", "folder"}},
      {{{"in/a.txt", "a"}}, {"in", "--member-note", "a.txt"}, {"NAME=FILE"}},
  };
  for (const Case& c : cases) {
    Workspace w;
    for (const auto& [rel, content] : c.files) w.file(rel, content);
    const ProcessResult r = w.create(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args.back() << r.err;
    // Searching backwards from position 0 can match only at the start, so this asks for the
    // prefix.
    EXPECT_EQ(r.err.rfind("sfxtool: ", 0), 0u) << r.err;
    for (const std::string& part : c.inError) {
      // Disk paths may be printed with either slash, while stored ones such as SUB\A.TXT are
      // expected with backslashes, so the text is tried both as it is and with slashes.
      EXPECT_TRUE(contains(r.err, part) || contains(withSlashes(r.err), part)) << part << " in " << r.err;
    }
    EXPECT_FALSE(fileExists(w / "SETUP.EXE")) << r.err;
  }
}

TEST(ToolCreateNotes, WithoutPathsTheSameNameInTwoFoldersStaysADuplicate) {
  Workspace w;
  w.file("in/a.txt", "1");
  w.file("in/sub/a.txt", "2");
  // Subfolders are not walked without --paths, so this is fine ...
  ASSERT_EQ(w.create({"in", "--dos"}).exitCode, 0);
  // ... and naming both folders gives two members A.TXT in one place.
  const ProcessResult r = w.create({"in", "in/sub", "--dos"});
  // SETUP.EXE from the first call is still there, so here only the exit code and the error can
  // show the refusal.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(contains(withSlashes(r.err), "in/a.txt") && contains(withSlashes(r.err), "in/sub/a.txt")) << r.err;
}

}  // namespace
}  // namespace sfx::test
