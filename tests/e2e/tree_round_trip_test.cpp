// The whole way a real folder takes: packed by sfxtool create with the
// sender's defaults, run with no arguments in an empty folder and taken
// apart by sfxtool extract, and compared file by file with the original;
// then the same file with a piece of its large file damaged, and with the
// records of ours spoiled, as a program that passes them over reads it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/extension_record.h"
#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"
#include "tool/text/cp437_text.h"

namespace sfx::test {
namespace {

// Long, mixed-case and UTF-8 names with blanks, six folders deep and
// deeper, a script, and a file of 100 MB that goes in four pieces.
struct TreeFile {
  std::string path;  // below the tree
  int mode;
  std::time_t modified;  // odd seconds: the packed DOS time keeps only even ones
};

const std::string kLarge = "Media Files/Large Video File.bin";
const std::string kEmpty = "Nothing Here/Nor Here";

const TreeFile kFiles[] = {
    {"Read Me.txt", 0644, 1700000001},
    {"MiXeD CaSe.TxT", 0644, 1600000003},
    {"Gr\xC3\xBC\xC3\x9F" "e/\xC3\x9C" "ber na\xC3\xAFve caf\xC3\xA9.md", 0600, 1500000005},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE3\x83\xA1\xE3\x83\xA2.txt", 0644, 1400000007},
    {"Level One/Level Two/Level Three/Level Four/Level Five/Level Six/Deep Down Below.txt", 0644, 1300000009},
    // Ten folders deep, past what a stored folder holds (LEVELO~1\ ...
    // LEVELE~1\ is 72 characters, a ninth would make 81): stored in the
    // eighth, with its real path in the records of ours.
    {"Level One/Level Two/Level Three/Level Four/Level Five/Level Six/Level Seven/Level Eight/Level Nine/"
     "Level Ten/The Bottom.txt",
     0644, 1300000015},
    {"bin/Run Me.sh", 0755, 1200000011},
    {kLarge, 0644, 1100000013},
};

// 100 MB of a pseudo-random pattern that repeats every 1021 bytes: as
// large as it must be, and quick to pack.
std::string largeContent() {
  std::string period(1021, '\0');
  std::uint32_t x = 12345;
  for (char& c : period) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::string s;
  s.reserve(100u << 20);
  while (s.size() + period.size() <= (100u << 20)) s += period;
  s.append(period, 0, (100u << 20) - s.size());
  return s;
}

std::string contentOf(const TreeFile& f) {
  if (f.path == kLarge) return largeContent();
  return f.path.starts_with("bin/") ? "#!/bin/sh\necho hello from " + f.path + "\n" : "the file " + f.path + "\n";
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `dir` holds the tree exactly: every file's bytes and modification time to
// the second, its executable bits (where the system keeps them), and the
// empty folder. With `without`, that file is missing and nothing else.
void expectTree(const std::string& dir, const std::map<std::string, std::string>& original,
                const std::string& without = "") {
  std::map<std::string, std::string> expected = original;
  expected.erase(without);
  // Compared by name first: a 100 MB content in a failure message helps nobody.
  const std::map<std::string, std::string> got = listTree(dir);
  std::vector<std::string> names, gotNames;
  for (const auto& [name, content] : expected) names.push_back(name);
  for (const auto& [name, content] : got) gotNames.push_back(name);
  ASSERT_EQ(gotNames, names);
  for (const auto& [name, content] : expected) EXPECT_TRUE(got.at(name) == content) << name;
  EXPECT_TRUE(isFolder(dir + "/" + kEmpty));
  for (const TreeFile& f : kFiles) {
    if (f.path == without) continue;
    const std::string path = dir + "/" + f.path;
    EXPECT_EQ(modificationTime(path), f.modified) << f.path;
    if (programsAreWindows()) continue;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ((st.st_mode & 0111) != 0, (f.mode & 0111) != 0) << f.path;
  }
}

// A member of the file as it lies in it.
struct StoredMember {
  MemberHeader header;
  std::size_t dataAt;
};

// The members of the archive at `offset` in `file`, and where the trailer
// begins behind the end marker.
std::vector<StoredMember> membersOf(const std::string& file, std::size_t offset, std::size_t& trailerAt) {
  std::vector<StoredMember> members;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  std::size_t at = offset;
  while (at + kMemberHeaderBytes <= file.size() && bytes[at] == kMemberMarker && bytes[at + 1] != 0) {
    members.push_back({decodeMemberHeader(bytes + at), at + kMemberHeaderBytes});
    at += kMemberHeaderBytes + members.back().header.packedSize;
  }
  trailerAt = at + 2;
  return members;
}

// The same bytes with the check value of every record of ours spoiled: a
// byte of it changed, never into one a scan looks for.
std::string spoiledRecords(std::string file, std::size_t trailerAt) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(file.data());
  std::size_t spoilt = 0;
  for (std::size_t at = trailerAt; at + kTrailerHeadBytes <= file.size();) {
    const TrailerHead head = decodeTrailerHead(bytes + at);
    if (head.marker != kTrailerMarker || head.type == kRecordEnd) break;
    if (head.type == kExtensionRecordType) {
      std::size_t k = at + kTrailerHeadBytes + 5;
      while (bytes[k] == 0x1B || bytes[k] == 0xFF) ++k;
      bytes[k] ^= 0x01;
      ++spoilt;
    }
    at += kTrailerHeadBytes + head.length;
  }
  EXPECT_GT(spoilt, std::size(kFiles));
  return file;
}

// The offset of the archive in a self-extracting file, as sfxtool list
// says it.
std::size_t archiveOffset(const ToolWorkspace& w, const std::string& file) {
  const ProcessResult listed = w.tool({"list", file});
  const std::string word = "archive at offset ";
  const std::size_t at = listed.out.find(word);
  if (at == std::string::npos) {
    ADD_FAILURE() << listed.out << listed.err;
    return 0;
  }
  return std::stoul(listed.out.substr(at + word.size()));
}

// Runs `exe` with no arguments in a new empty folder `folder` of `w`.
ProcessResult runWithNoArguments(const ToolWorkspace& w, const std::string& exe, const std::string& folder) {
  w.folder(folder);
  return runProgram({w / exe}, w / folder, "", true);
}

TEST(TreeRoundTrip, ATreePackedWithItsDefaultsComesBackWholeFromBothExtractors) {
  ToolWorkspace w;
  std::map<std::string, std::string> original;
  for (const TreeFile& f : kFiles) {
    const std::string content = contentOf(f);
    w.file("TREE/" + f.path, content);
    ASSERT_EQ(::chmod((w / ("TREE/" + f.path)).c_str(), static_cast<mode_t>(f.mode)), 0);
    const utimbuf times{f.modified, f.modified};
    ASSERT_EQ(::utime((w / ("TREE/" + f.path)).c_str(), &times), 0);
    original[f.path] = content;
  }
  w.folder("TREE/" + kEmpty);

  const ProcessResult made = w.tool({"create", "OUT.EXE", "TREE", "--keep-folders"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string file = readFile(w / "OUT.EXE");
  std::size_t trailerAt = 0;
  const std::vector<StoredMember> members = membersOf(file, archiveOffset(w, "OUT.EXE"), trailerAt);
  // The large file is in four pieces, named for the old program.
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (std::string(members[i].header.name).find(".00") != std::string::npos) pieces.push_back(i);
  }
  ASSERT_EQ(members.size(), std::size(kFiles) + 3);
  ASSERT_EQ(pieces.size(), 4u);

  {
    SCOPED_TRACE("the file run with no arguments");
    const ProcessResult r = runWithNoArguments(w, "OUT.EXE", "run");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // One line for the large file, under its own name.
    const std::string line = "Expanding Media Files\\Large Video File.bin";
    EXPECT_EQ(r.out.find(line), r.out.rfind(line)) << r.out;
    EXPECT_NE(r.out.find(line + kEmptyBar + std::string(10, '\xDB') + std::string(10, '\b') + "Finished. \r\n"),
              std::string::npos)
        << r.out;
    expectTree(w / "run", original);
  }
  {
    SCOPED_TRACE("sfxtool extract");
    const ProcessResult r = w.tool({"extract", "OUT.EXE", "-d", "extracted"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectTree(w / "extracted", original);
  }
  {
    SCOPED_TRACE("a piece of the large file damaged");
    std::string damaged = file;
    const StoredMember& second = members[pieces[1]];
    damaged[second.dataAt + second.header.packedSize / 2] ^= 0x5A;
    writeFile(w / "BAD.EXE", damaged);
    ASSERT_EQ(::chmod((w / "BAD.EXE").c_str(), 0755), 0);
    const ProcessResult r = runWithNoArguments(w, "BAD.EXE", "bad");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("CRC mismatch, file damaged.\r\n"
                         "Piece 2 of 4 damaged: Media Files\\Large Video File.bin not written.\r\n"),
              std::string::npos)
        << r.out;
    expectTree(w / "bad", original, kLarge);
    const ProcessResult x = w.tool({"extract", "BAD.EXE", "-d", "bad extracted"});
    EXPECT_EQ(x.exitCode, 1);
    EXPECT_NE(x.err.find("Large Video File.bin: piece 2 of 4, MEDIAF~1\\"), std::string::npos) << x.err;
    expectTree(w / "bad extracted", original, kLarge);
    const ProcessResult t = w.tool({"test", "BAD.EXE"});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_NE(t.out.find(kLarge + "  joined from 4 pieces: not whole, piece 2 of 4: "), std::string::npos) << t.out;
  }
  {
    SCOPED_TRACE("the records of ours spoiled");
    writeFile(w / "PLAIN.EXE", spoiledRecords(file, trailerAt));
    ASSERT_EQ(::chmod((w / "PLAIN.EXE").c_str(), 0755), 0);
    const ProcessResult r = runWithNoArguments(w, "PLAIN.EXE", "plain");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // As the old program: every member under its short name, flat, the
    // pieces side by side, and nothing more said.
    std::string lines;
    for (const StoredMember& m : members) lines += goodLine(m.header.name);
    EXPECT_EQ(r.out, lines);
    const std::map<std::string, std::string> got = listTree(w / "plain");
    ASSERT_EQ(got.size(), members.size());
    std::string joined;
    std::vector<std::string> small, originalSmall;
    for (std::size_t i = 0; i < members.size(); ++i) {
      // The names of code page 437 as the disk spells them.
      const std::string& content = got.at(tool::utf8FromCp437(members[i].header.name));
      if (std::find(pieces.begin(), pieces.end(), i) != pieces.end()) {
        joined += content;
      } else {
        small.push_back(content);
      }
    }
    EXPECT_TRUE(joined == original.at(kLarge));
    for (const auto& [name, content] : original) {
      if (name != kLarge) originalSmall.push_back(content);
    }
    std::sort(small.begin(), small.end());
    std::sort(originalSmall.begin(), originalSmall.end());
    EXPECT_EQ(small, originalSmall);
    // Its stored folders as the old program takes them under /P: every one
    // a folder it makes, the deepest file in the eighth.
    w.folder("plain with folders");
    const ProcessResult p = runProgram({w / "PLAIN.EXE", "/P"}, w / "plain with folders", "", true);
    EXPECT_EQ(p.exitCode, 0) << p.out;
    const std::string eighth = "LEVELO~1/LEVELT~1/LEVELT~1/LEVELF~1/LEVELF~1/LEVELS~1/LEVELS~1/LEVELE~1/";
    EXPECT_TRUE(fileExists(w / ("plain with folders/" + eighth + "THEBOT~1.TXT"))) << p.out;
    EXPECT_EQ(listTree(w / "plain with folders").size(), members.size());
  }
}

}  // namespace
}  // namespace sfx::test
