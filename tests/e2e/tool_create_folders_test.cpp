// sfxtool create packing real folders, run as a process: every problem told
// at once, short names, excludes, what is left out, the output never packed
// into itself, and text in the user's encoding.
#include <gtest/gtest.h>

#include <unistd.h>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"

namespace sfx::test {
namespace {

using Tree = std::map<std::string, std::string>;

// The stored names of the members of bare archive `path`, in order, each
// behind the stored folder that `sfxtool test` shows.
std::string membersOf(const ToolWorkspace& w, const std::string& path) {
  const ProcessResult r = w.tool({"test", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// What test says first of a file that carries an archive digest.
const std::string kSealOk = ": archive digest OK: headers, names, data, notes and records as they were made\n";

const std::string kBadNames =
    " (1 to 8 characters, optionally a dot and 1 to 3 more; letters, digits, ! # $ % & ' ( ) - @ ^ _ ` { } ~ "
    "and the letters of code page 437); give --short-names to make short names for them, or rename them:\n";

TEST(ToolCreateFolders, EveryProblemIsToldAtOnceAndNothingIsWritten) {
  ToolWorkspace w;
  w.file("in/ok.txt", "ok");
  w.file("in/longername.txt", "x");
  w.file("in/sub dir/another long one", "x");
  w.file("in/sub dir/FINE", "x");
  w.file("in/sub/read.me", "1");
  w.file("in/Sub/READ.ME", "2");
  w.file("in/big.bin", "");
  ASSERT_EQ(::truncate((w / "in/big.bin").c_str(), 30081024), 0);
  const ProcessResult r = w.tool({"create", "OUT.EXE", "in", "missing", "-r", "--dos"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "sfxtool: cannot find missing\n"
            "sfxtool: 3 names are not 8.3 names" + kBadNames +
            "  in/longername.txt\n"
            "  in/sub dir/\n"
            "  in/sub dir/another long one\n"
            "sfxtool: 1 file is larger than the 30081023 bytes a member can hold:\n"
            "  in/big.bin (30081024 bytes)\n"
            "sfxtool: both in/Sub/READ.ME and in/sub/read.me would be stored as member SUB\\READ.ME\n"
            "sfxtool: nothing written\n");
  EXPECT_FALSE(fileExists(w / "OUT.EXE"));
}

TEST(ToolCreateFolders, ShortNamesAreMadeListedMappedAndExpanded) {
  ToolWorkspace w;
  w.file("in/longername.txt", "one");
  w.file("in/LONGER~1.TXT", "taken already");
  w.file("in/Sub Folder/read me.now", "two");
  w.file("in/Sub Folder/a.txt", "three");
  w.file("in/.profile", "four");
  const ProcessResult r =
      w.tool({"create", "SETUP.EXE", "in", "-r", "--short-names", "-v", "--map", "MAP.TXT", "--method", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "sfxtool: the folders are stored, but a recipient must give /P to expand into them; "
                   "--keep-folders makes that the default\n");
  EXPECT_EQ(r.out,
            "image: " + std::to_string(readFile(sfxImage()).size()) + " bytes, built in\n"
            "in/.profile -> PROFIL~1\n"
            "in/longername.txt -> LONGER~2.TXT\n"
            "in/Sub Folder/ -> SUBFOL~1\\\n"
            "in/Sub Folder/read me.now -> SUBFOL~1\\README~1.NOW\n"
            "PROFIL~1      2 stored           4 ->          4  100%\n"
            "LONGER~1.TXT  2 stored          13 ->         13  100%\n"
            "LONGER~2.TXT  2 stored           3 ->          3  100%\n"
            "SUBFOL~1\\A.TXT  2 stored           5 ->          5  100%\n"
            "SUBFOL~1\\README~1.NOW  2 stored           3 ->          3  100%\n");
  // Every stored name that differs from the disk's, upper-cased ones too.
  EXPECT_EQ(readFile(w / "MAP.TXT"),
            "PROFIL~1\tin/.profile\n"
            "LONGER~2.TXT\tin/longername.txt\n"
            "SUBFOL~1\\\tin/Sub Folder/\n"
            "SUBFOL~1\\A.TXT\tin/Sub Folder/a.txt\n"
            "SUBFOL~1\\README~1.NOW\tin/Sub Folder/read me.now\n");
  // For the old program alone, the short names made.
  ASSERT_EQ(w.tool({"create", "DOS.EXE", "in", "-r", "--short-names", "--dos", "--map", "DOSMAP.TXT"}).exitCode, 0);
  EXPECT_EQ(readFile(w / "DOSMAP.TXT"),
            "PROFIL~1\tin/.profile\n"
            "LONGER~2.TXT\tin/longername.txt\n"
            "SUBFOL~1\\\tin/Sub Folder/\n"
            "SUBFOL~1\\README~1.NOW\tin/Sub Folder/read me.now\n");
  // The same input gives the same names.
  ASSERT_EQ(w.tool({"create", "AGAIN.EXE", "in", "-r", "--short-names", "--method", "2", "--name", "SETUP.EXE"})
                .exitCode,
            0);
  EXPECT_EQ(readFile(w / "AGAIN.EXE"), readFile(w / "SETUP.EXE"));

  const ProcessResult run = runProgram({w / "SETUP.EXE", "out", "/P"}, w.path(), "", true);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Our program takes the names as on disk from the records; the old one
  // (as a file for it alone shows) the short names made.
  EXPECT_EQ(listTree(w / "out"), (Tree{{".profile", "four"},
                                       {"LONGER~1.TXT", "taken already"},
                                       {"Sub Folder/a.txt", "three"},
                                       {"Sub Folder/read me.now", "two"},
                                       {"longername.txt", "one"}}));
  const ProcessResult dosRun = runProgram({w / "DOS.EXE", "dos", "/P"}, w.path(), "", true);
  EXPECT_EQ(dosRun.exitCode, 0) << dosRun.out;
  EXPECT_EQ(listTree(w / "dos"), (Tree{{"PROFIL~1", "four"},
                                       {"LONGER~1.TXT", "taken already"},
                                       {"LONGER~2.TXT", "one"},
                                       {"SUBFOL~1/A.TXT", "three"},
                                       {"SUBFOL~1/README~1.NOW", "two"}}));
}

TEST(ToolCreateFolders, WhatIsLeftOutIsToldOnceEach) {
  // Wine shows a Windows program a fifo as a file and no link that leads
  // nowhere; a Windows folder holds neither.
  if (programsAreWindows()) GTEST_SKIP() << "fifos and dangling links of this system, which wine cannot show";
  ToolWorkspace w;
  w.file("in/a.txt", "a");
  w.file("in/sub/b.txt", "b");
  w.file("in/sub2/c.txt", "c");
  w.folder("in/empty/deeper");
  w.file("outside.txt", "o");
  ASSERT_EQ(::symlink("../outside.txt", (w / "in/link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (w / "in/sub/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("..", (w / "in/sub/up").c_str()), 0);
  ASSERT_EQ(::mkfifo((w / "in/fifo").c_str(), 0644), 0);
  const ToolCase cases[] = {
      // A folder whole: its empty folders are made, not left out.
      {{"create", "A.ARC", "in", "--bare"}, 0, "",
       "sfxtool: 3 symbolic links not packed; use --follow-symlinks:\n"
       "  in/link\n"
       "  in/sub/dangling\n"
       "  in/sub/up\n"
       "sfxtool: 1 special file not packed (not a regular file):\n"
       "  in/fifo\n"
       "sfxtool: the folders are stored, but a recipient must give /P to expand into them; "
       "--keep-folders makes that the default\n"},
      // For the old program alone: subfolders with -r, and no empty folders.
      {{"create", "A.ARC", "in", "--bare", "--dos"}, 0, "",
       "sfxtool: 1 symbolic link not packed; use --follow-symlinks:\n"
       "  in/link\n"
       "sfxtool: 1 special file not packed (not a regular file):\n"
       "  in/fifo\n"
       "sfxtool: 3 subfolders not packed; use --paths\n"},
      {{"create", "A.ARC", "in", "--bare", "-r", "--dos"}, 0, "",
       "sfxtool: 3 symbolic links not packed; use --follow-symlinks:\n"
       "  in/link\n"
       "  in/sub/dangling\n"
       "  in/sub/up\n"
       "sfxtool: 1 special file not packed (not a regular file):\n"
       "  in/fifo\n"
       "sfxtool: 1 empty folder not packed (a folder is stored only with the files in it):\n"
       "  in/empty\n"},
      {{"create", "A.ARC", "in", "--bare", "-r", "--follow-symlinks", "--dos"}, 0, "",
       "sfxtool: 1 symbolic link to nothing not packed:\n"
       "  in/sub/dangling\n"
       "sfxtool: 1 symbolic link to a folder it lies in not packed (it would never end):\n"
       "  in/sub/up\n"
       "sfxtool: 1 special file not packed (not a regular file):\n"
       "  in/fifo\n"
       "sfxtool: 1 empty folder not packed (a folder is stored only with the files in it):\n"
       "  in/empty\n"},
      // What is excluded is not told of; quiet tells nothing.
      {{"create", "A.ARC", "in", "--bare", "-r", "-x", "link", "--exclude=fifo", "-x", "sub", "-x", "empty",
        "--keep-folders"},
       0, "", ""},
      {{"create", "A.ARC", "in", "--bare", "-q"}, 0, "", ""},
      {{"create", "A.ARC", "in/empty", "--bare", "-r"}, 2, "",
       "sfxtool: 1 empty folder not packed (a folder is stored only with the files in it):\n"
       "  in/empty\n"
       "sfxtool: nothing to pack; nothing written\n"},
  };
  expectToolCases(w, cases);
  ASSERT_EQ(w.tool({"create", "F.ARC", "in", "--bare", "-r", "--follow-symlinks", "-q"}).exitCode, 0);
  // Named by their paths in the folder packed.
  EXPECT_EQ(membersOf(w, "F.ARC"), "F.ARC" + kSealOk +
                                       "a.txt         OK\nlink          OK\nsub/b.txt     OK\nsub2/c.txt    OK\n"
                                       "Tested 4 members: 4 OK.\n");
}

// -x in any case, as names are matched once stored; as a stored name or a
// path on disk into the folder given; and an -x that matches nothing is
// told, as a mistyped one would be.
TEST(ToolCreateFolders, ExcludesMatchAsStoredNamesDoAndSayWhenTheyMatchNothing) {
  ToolWorkspace w;
  w.file("in/a.gz", "a");
  w.file("in/b.txt", "b");
  w.file("in/sub/c.gz", "c");
  w.file("in/sub/d.txt", "d");
  w.file("in/sub/deep/e.txt", "e");
  w.file("in/\xC3\xBC" "ber.txt", "u");
  struct Case {
    std::vector<std::string> excludes;
    std::string err;
    std::string members;  // stored folder and name of each, as list --json gives them
  };
  const Case cases[] = {
      {{"*.GZ"}, "", "B.TXT,\xC3\x9C" "BER.TXT,SUB\\D.TXT,SUB\\DEEP\\E.TXT"},
      {{"SUB/D.TXT", "\xC3\x9C" "BER.TXT"}, "", "A.GZ,B.TXT,SUB\\C.GZ,SUB\\DEEP\\E.TXT"},
      // The stored name, '\\' between its parts.
      {{"SUB\\DEEP\\"}, "", "A.GZ,B.TXT,\xC3\x9C" "BER.TXT,SUB\\C.GZ,SUB\\D.TXT"},
      // A path on disk into the folder given, from here or from the root.
      {{"in/sub/d.txt", w / "in/sub/deep"}, "", "A.GZ,B.TXT,\xC3\x9C" "BER.TXT,SUB\\C.GZ"},
      {{"*.zip", "in/b.txt", "other/b.txt"}, "sfxtool: -x *.zip matches nothing\nsfxtool: -x other/b.txt matches nothing\n",
       "A.GZ,\xC3\x9C" "BER.TXT,SUB\\C.GZ,SUB\\D.TXT,SUB\\DEEP\\E.TXT"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"create", "A.ARC", "in", "-r", "--bare", "-f", "--keep-folders"};
    for (const std::string& x : c.excludes) {
      args.push_back("-x");
      args.push_back(x);
    }
    const ProcessResult r = w.tool(args);
    ASSERT_EQ(r.exitCode, 0) << shown(args) << r.err;
    EXPECT_EQ(r.err, c.err) << shown(args);
    const ProcessResult listed = w.tool({"list", "A.ARC", "--json"});
    std::string names;
    for (std::size_t at = 0; (at = listed.out.find("\"name\": \"", at)) != std::string::npos;) {
      at += 9;
      const std::size_t end = listed.out.find('"', at);
      const std::size_t path = listed.out.find("\"path\": ", end);
      std::string folder = listed.out.substr(path + 8, listed.out.find(',', path) - path - 8);
      folder = folder == "null" ? "" : folder.substr(1, folder.size() - 2);
      std::string unescaped;
      for (std::size_t i = 0; i < folder.size(); ++i) unescaped += folder[i] == '\\' ? folder[++i] : folder[i];
      names += (names.empty() ? "" : ",") + unescaped + listed.out.substr(at, end - at);
    }
    EXPECT_EQ(names, c.members) << shown(args);
  }
}

TEST(ToolCreateFolders, TheOutputIsNeverPackedIntoItself) {
  ToolWorkspace w;
  w.file("in/a.txt", "a");
  ASSERT_EQ(w.tool({"create", "in/OUT.EXE", "in"}).exitCode, 0);
  const std::string first = readFile(w / "in/OUT.EXE");
  const ProcessResult again = w.tool({"create", "in/OUT.EXE", "in", "in/OUT.EXE"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.err, "sfxtool: not packed, as it is the output itself:\n  in/OUT.EXE\n  in/OUT.EXE\n");
  EXPECT_EQ(readFile(w / "in/OUT.EXE").size(), first.size());
  EXPECT_EQ(membersOf(w, "in/OUT.EXE"), "in/OUT.EXE" + kSealOk + "a.txt         OK\nTested 1 member: 1 OK.\n");
  // Nor is the map.
  ASSERT_EQ(w.tool({"create", "in/OUT.EXE", "in", "--map", "in/MAP.TXT"}).exitCode, 0);
  const ProcessResult withMap = w.tool({"create", "in/OUT.EXE", "in", "--map", "in/MAP.TXT"});
  EXPECT_EQ(withMap.err, "sfxtool: not packed, as it is the output itself:\n  in/MAP.TXT\n  in/OUT.EXE\n");
}

TEST(ToolCreateFolders, NamesInTheUsersEncodingAreStoredInCodePage437) {
  ToolWorkspace w;
  w.file("in/\xC3\xBC" "ber.txt", "u");         // u-umlaut: stored as its capital, 9Ah
  w.file("in/caf\xC3\xA9.txt", "c");            // e-acute: 90h
  w.file("in/\xE2\x9C\x93.txt", "check");       // a check mark: no such character
  const ProcessResult refused = w.tool({"create", "A.ARC", "in", "--bare", "--dos"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "sfxtool: 1 name is not an 8.3 name" + kBadNames + "  in/\xE2\x9C\x93.txt\nsfxtool: nothing written\n");

  // Without --dos, short names are made for the old program.
  ASSERT_EQ(w.tool({"create", "A.ARC", "in", "--bare"}).exitCode, 0);
  const std::string archive = readFile(w / "A.ARC");
  std::vector<std::string> names;
  for (std::size_t at = 0; at + kMemberHeaderBytes <= archive.size() && archive[at + 1] != 0;) {
    const MemberHeader h = decodeMemberHeader(reinterpret_cast<const std::uint8_t*>(archive.data() + at));
    names.push_back(h.name);
    at += kMemberHeaderBytes + h.packedSize;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CAF\x90.TXT", "\x9A" "BER.TXT", "_~1.TXT"}));
}

TEST(ToolCreateFolders, NotesAreTakenAsUtf8AndStoredInCodePage437) {
  ToolWorkspace w;
  w.file("in/a.txt", "a");
  w.file("art.txt", "\xDB\xDB\xB0\xB0");
  w.file("latin1.txt", "caf\xE9");
  // The self-extractor shows the bytes as stored.
  ASSERT_EQ(w.tool({"create", "SETUP.EXE", "in", "--note", "Caf\xC3\xA9 na\xC3\xAFve \xE2\x96\x91"}).exitCode, 0);
  const std::string expanding = "Expanding out\\a.txt";  // the name as on disk
  EXPECT_EQ(runProgram({w / "SETUP.EXE", "out", "/N"}, w.path(), "", true).out.substr(0, 33),
            "Caf\x82 na\x8Bve \xB0\r\n" + expanding);
  ASSERT_EQ(w.tool({"create", "SETUP.EXE", "in", "--note-file", "art.txt", "--raw-notes"}).exitCode, 0);
  EXPECT_EQ(runProgram({w / "SETUP.EXE", "out", "/N", "/W"}, w.path(), "", true).out.substr(0, 25),
            "\xDB\xDB\xB0\xB0\r\n" + expanding);

  const ToolCase cases[] = {
      {{"create", "X.EXE", "in", "--note", "Caf\xC3\xA9 \xE2\x80\x93 na\xC3\xAFve \xE2\x9C\x93"}, 2, "",
       "sfxtool: the note given with --note holds 2 characters that code page 437 cannot show:\n"
       "  U+2013 (\xE2\x80\x93) at line 1, column 6\n"
       "  U+2713 (\xE2\x9C\x93) at line 1, column 14\n"},
      {{"create", "X.EXE", "in", "--note-file", "art.txt"}, 2, "",
       "sfxtool: the note art.txt is not UTF-8 text (at line 1, column 1, byte 0); give --raw-notes to store it "
       "byte for byte, as for a note already in code page 437\n"},
      {{"create", "X.EXE", "in", "--member-note", "a.txt=latin1.txt"}, 2, "",
       "sfxtool: the note latin1.txt is not UTF-8 text (at line 1, column 4, byte 3); give --raw-notes to store "
       "it byte for byte, as for a note already in code page 437\n"},
  };
  expectToolCases(w, cases);
  EXPECT_FALSE(fileExists(w / "X.EXE"));
}

}  // namespace
}  // namespace sfx::test
