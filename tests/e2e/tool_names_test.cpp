// sfxtool list, test and extract over files with records of ours, run as
// processes: members named and chosen by the paths they had on the sender's
// disk, the sender's defaults and what refuses them, and the archive digest
// checked, with one byte changed in each part of the file it covers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control/crc16.h"
#include "e2e/tool_helpers.h"
#include "support/json_reader.h"

namespace sfx::test {
namespace {

using Tree = std::map<std::string, std::string>;

const std::string kSealOk = ": archive digest OK: headers, names, data, notes and records as they were made\n";
const std::string kSealBroken = "archive digest mismatch: headers, names, data, notes or records of ";

// A tree of long, mixed-case names with blanks, one of them with a note.
void makeTree(const ToolWorkspace& w) {
  w.file("tree/a.txt", "a");
  w.file("tree/Docs/Guide.md", "guide");
  w.file("tree/Docs/Read Me.txt", "read me");
  w.file("tree/Mixed Case/Deep Dir/Note File.TXT", "deep");
  w.file("note.txt", "see me");
}

TEST(ToolNames, ListAndTestNameMembersByTheirLongPaths) {
  ToolWorkspace w;
  makeTree(w);
  ASSERT_EQ(w.tool({"create", "OUT.ARC", "tree", "--bare", "--keep-folders", "--member-note",
                    "Docs/Read Me.txt=note.txt"})
                .exitCode,
            0);

  // The long path's last part as the name, its folders as the path; the
  // member with a note is told before its records are reached.
  const ProcessResult listed = w.tool({"list", "OUT.ARC"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.out.substr(0, listed.out.find("\n\n") + 2),
            "OUT.ARC: bare archive, archive at offset 0\nOUT.ARC" + kSealOk + "\n");
  EXPECT_NE(listed.out.find("\nRead Me.txt   2 stored"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  Docs/\n  note: see me\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\nNote File.TXT  2 stored"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  Mixed Case/Deep Dir/\n"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("README~1.TXT"), std::string::npos) << listed.out;
  // Verbose: the stored names too, below each row.
  const ProcessResult verbose = w.tool({"list", "-v", "OUT.ARC"});
  EXPECT_NE(verbose.out.find("  Docs/\n  stored as: DOCS\\README~1.TXT\n  note: see me\n"), std::string::npos)
      << verbose.out;
  EXPECT_NE(verbose.out.find("\n  stored as: MIXEDC~1\\DEEPDI~1\\NOTEFI~1.TXT\n"), std::string::npos)
      << verbose.out;

  const Json json = parseJson(w.tool({"list", "OUT.ARC", "--json"}).out);
  EXPECT_EQ(json["archiveDigest"].text, "ok");
  const std::vector<std::string> longPaths = {"a.txt", "Docs/Guide.md", "Docs/Read Me.txt",
                                              "Mixed Case/Deep Dir/Note File.TXT"};
  const std::vector<std::string> names = {"A.TXT", "GUIDE.MD", "README~1.TXT", "NOTEFI~1.TXT"};
  ASSERT_EQ(json["members"].items.size(), longPaths.size());
  for (std::size_t i = 0; i < longPaths.size(); ++i) {
    const Json& m = json["members"].items[i];
    EXPECT_EQ(m["longPath"].text, longPaths[i]);
    EXPECT_FALSE(m["longPathRefused"].boolean);
    EXPECT_EQ(m["name"].text, names[i]);
  }
  EXPECT_EQ(json["members"].items[2]["path"].text, "DOCS\\");

  const ProcessResult tested = w.tool({"test", "OUT.ARC"});
  EXPECT_EQ(tested.exitCode, 0) << tested.err;
  EXPECT_EQ(tested.out, "OUT.ARC" + kSealOk +
                            "a.txt                              OK\n"
                            "Docs/Guide.md                      OK\n"
                            "Docs/Read Me.txt                   OK\n"
                            "Mixed Case/Deep Dir/Note File.TXT  OK\n"
                            "Tested 4 members: 4 OK.\n");
  // Quiet: the problems and the summary only.
  EXPECT_EQ(w.tool({"test", "-q", "OUT.ARC"}).out, "Tested 4 members: 4 OK.\n");
  const Json report = parseJson(w.tool({"test", "OUT.ARC", "--json", "Docs/Read Me.txt"}).out);
  EXPECT_EQ(report["archiveDigest"].text, "ok");
  ASSERT_EQ(report["members"].items.size(), 1u);
  EXPECT_EQ(report["members"].items[0]["longPath"].text, "Docs/Read Me.txt");
  EXPECT_EQ(report["members"].items[0]["name"].text, "README~1.TXT");
}

TEST(ToolNames, ExtractChoosesByEitherNameAndTakesTheSendersDefaults) {
  ToolWorkspace w;
  makeTree(w);
  ASSERT_EQ(w.tool({"create", "OUT.ARC", "tree", "--bare", "--keep-folders", "--default-dir", "Given Dir",
                    "--member-note", "Read Me.txt=note.txt"})
                .exitCode,
            0);
  const Tree all = {{"a.txt", "a"},
                                                  {"Docs/Guide.md", "guide"},
                                                  {"Docs/Read Me.txt", "read me"},
                                                  {"Mixed Case/Deep Dir/Note File.TXT", "deep"}};
  struct Case {
    std::vector<std::string> args;  // behind "extract OUT.ARC -d x -q"
    int exitCode;
    std::vector<std::string> files;  // of `all`
  };
  const Case cases[] = {
      // The long path, case counting; the stored name, in any case.
      {{"Docs/Read Me.txt"}, 0, {"Docs/Read Me.txt"}},
      {{"docs/readme~1.txt"}, 0, {"Docs/Read Me.txt"}},
      {{"docs/read me.txt"}, 2, {}},
      {{"Read Me.txt"}, 0, {"Docs/Read Me.txt"}},
      // '*' keeps to a folder, "**" and a folder given alone reach below.
      {{"Mixed Case/*"}, 2, {}},
      {{"Mixed Case/**"}, 0, {"Mixed Case/Deep Dir/Note File.TXT"}},
      {{"Mixed Case/"}, 0, {"Mixed Case/Deep Dir/Note File.TXT"}},
      {{"*.md"}, 0, {"Docs/Guide.md"}},
      {{"-x", "Docs/"}, 0, {"a.txt", "Mixed Case/Deep Dir/Note File.TXT"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"extract", "OUT.ARC", "-d", "x", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = w.tool(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << shown(args) << "\n" << r.err;
    Tree expected;
    for (const std::string& f : c.files) expected[f] = all.at(f);
    EXPECT_EQ(fileExists(w / "x") ? listTree(w / "x") : Tree{}, expected) << shown(args);
    std::filesystem::remove_all(w / "x");
  }

  // A member chosen by its long path has its note shown, read before its
  // records of ours.
  const ProcessResult noted = w.tool({"extract", "OUT.ARC", "-d", "x", "Docs/Read Me.txt"});
  EXPECT_EQ(noted.out, "see me\nExpanding x/Docs/Read Me.txt Finished.\n");
  std::filesystem::remove_all(w / "x");

  // Without -d, into the sender's default folder and its folders; -d names
  // the folder instead; -j puts everything straight into it.
  w.folder("here");
  ASSERT_EQ(runProgram({sfxtoolProgram(), "extract", "../OUT.ARC", "-q"}, w / "here", "", true).exitCode, 0);
  Tree below;
  for (const auto& [path, content] : all) below["Given Dir/" + path] = content;
  EXPECT_EQ(listTree(w / "here"), below);
  ASSERT_EQ(w.tool({"extract", "OUT.ARC", "-q", "-d", "x"}).exitCode, 0);
  EXPECT_EQ(listTree(w / "x"), all);
  ASSERT_EQ(w.tool({"extract", "OUT.ARC", "-q", "-d", "flat", "-j"}).exitCode, 0);
  EXPECT_EQ(listTree(w / "flat"), (Tree{
                                      {"a.txt", "a"}, {"Guide.md", "guide"}, {"Read Me.txt", "read me"},
                                      {"Note File.TXT", "deep"}}));
}

std::size_t offsetOf(const std::string& file, const std::string& what) {
  const std::size_t at = file.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  return at == std::string::npos ? 0 : at;
}

TEST(ToolNames, TestAndListCheckTheArchiveDigest) {
  ToolWorkspace w;
  w.file("in/Sub Dir/Data File.txt", "the data of the file");
  w.file("note.txt", "a note");
  ASSERT_EQ(w.tool({"create", "OUT.ARC", "in", "--bare", "--method", "2", "--keep-folders", "--member-note",
                    "Data File.txt=note.txt"})
                .exitCode,
            0);
  const std::string made = readFile(w / "OUT.ARC");
  // The bare archive starts with the member's header: its name at 2, its
  // date at 19, its data behind its 29 bytes.
  struct Case {
    const char* what;
    std::size_t offset;
    bool crcMismatch;  // the member's own check finds it too
  };
  const Case cases[] = {
      {"a header", 19, false},
      {"a name", 2, false},
      {"data", 29 + 3, true},
      {"a note", offsetOf(made, "a note") + 2, false},
      {"a stored folder", offsetOf(made, "SUBDIR~1\\") + 1, false},
      {"a record of ours", offsetOf(made, "Sub Dir/Data") + 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = made;
    file[c.offset] = static_cast<char>(file[c.offset] ^ 0x01);
    writeFile(w / "BAD.ARC", file);
    const ProcessResult tested = w.tool({"test", "BAD.ARC"});
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_NE(tested.err.find("sfxtool: warning: " + kSealBroken + "BAD.ARC changed after it was made\n"),
              std::string::npos)
        << tested.err;
    EXPECT_NE(tested.err.find("sfxtool: BAD.ARC is damaged: its archive digest does not match\n"), std::string::npos)
        << tested.err;
    EXPECT_EQ(tested.out.find("archive digest OK"), std::string::npos) << tested.out;
    EXPECT_EQ(tested.out.find("CRC mismatch") != std::string::npos, c.crcMismatch) << tested.out;
    const Json report = parseJson(w.tool({"test", "BAD.ARC", "--json"}).out);
    EXPECT_EQ(report["archiveDigest"].text, "mismatch");
    EXPECT_TRUE(report["damaged"].boolean);
    // list tells it as damage, and goes on.
    const ProcessResult listed = w.tool({"list", "BAD.ARC"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.err.find("sfxtool: warning: " + kSealBroken), std::string::npos) << listed.err;
    EXPECT_EQ(parseJson(w.tool({"list", "BAD.ARC", "--json"}).out)["archiveDigest"].text, "mismatch");
  }

  // A file without our records says nothing of a digest, but where asked.
  ASSERT_EQ(w.tool({"create", "DOS.ARC", "in", "-r", "--dos", "--bare", "--short-names", "-q"}).exitCode, 0);
  const ProcessResult dos = w.tool({"test", "DOS.ARC"});
  EXPECT_EQ(dos.out, "SUBDIR~1\\DATAFI~1.TXT  OK\nTested 1 member: 1 OK.\n");
  EXPECT_EQ(dos.err, "");
  EXPECT_EQ(w.tool({"list", "DOS.ARC"}).out.find("digest"), std::string::npos);
  EXPECT_NE(w.tool({"list", "-v", "DOS.ARC"}).out.find("\nDOS.ARC carries no archive digest\n"), std::string::npos);
  EXPECT_EQ(parseJson(w.tool({"list", "DOS.ARC", "--json"}).out)["archiveDigest"].kind, Json::Kind::Null);
}

TEST(ToolNames, AForgedCrcDoesNotPassTheDigest) {
  ToolWorkspace w;
  w.file("in/Data File.txt", "the data of the file");
  ASSERT_EQ(w.tool({"create", "OUT.ARC", "in", "--bare", "--method", "2"}).exitCode, 0);
  std::string file = readFile(w / "OUT.ARC");
  // One byte of the data changed, and the CRC-16 in the header made to fit.
  file[29 + 4] = 'X';
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data() + 29);
  const std::uint16_t crc = crc16Update(0, 20, data);
  file[23] = static_cast<char>(crc & 0xFF);
  file[24] = static_cast<char>(crc >> 8);
  writeFile(w / "FORGED.ARC", file);
  const ProcessResult tested = w.tool({"test", "FORGED.ARC"});
  EXPECT_EQ(tested.exitCode, 1);
  EXPECT_EQ(tested.out, "Data File.txt  digest mismatch\nTested 1 member: 0 OK, 1 CRC mismatch.\n");
  // Nor is it written.
  const ProcessResult extracted = w.tool({"extract", "FORGED.ARC", "-d", "x"});
  EXPECT_EQ(extracted.exitCode, 1);
  EXPECT_FALSE(fileExists(w / "x/Data File.txt"));
}

}  // namespace
}  // namespace sfx::test
