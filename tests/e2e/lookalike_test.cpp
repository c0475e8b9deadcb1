// Look-alikes of the two files this program was first shipped in: a data
// file of two method-11 members with an empty trailer, and a program file of
// 70 members (45 of method 11, 25 of method 10) with eight stored paths.
// Their contents are generated; their structure is the originals'.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "archive/layout.h"
#include "control/crc16.h"
#include "e2e/sfx_helpers.h"
#include "tool/create/dos_time.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::TrailerSpec;
using tool::writeArchive;

// Generated content: text-like or binary-like, of a given size.
std::vector<std::uint8_t> content(std::size_t size, unsigned seed) {
  static const char* words[] = {"SETUP", "DRIVER", "the", "and", "of", "CONFIG", "device", "memory",
                                "=", "\r\n", "    ", "file", "0x3F8", "port", "REM", "load"};
  std::vector<std::uint8_t> v;
  // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on each run.
  unsigned x = seed * 2654435761u + 1;
  const bool binary = seed % 3 == 0;
  while (v.size() < size) {
    // The values are taken from x >> 16, as the low bits of such a generator repeat after short
    // cycles.
    x = x * 1103515245u + 12345u;
    if (binary) {
      // The seed sets how many byte values occur: seed 102 gives 102 % 7 = 4, so 4 * 30 + 16 = 136
      // values, 0 to 135.
      v.push_back(static_cast<std::uint8_t>((x >> 16) % ((seed % 7) * 30 + 16)));
    } else {
      const char* w = words[(x >> 16) % 16];
      // A word is cut off where the size is reached, and its blank is then left out, so the result
      // has exactly `size` bytes.
      for (const char* p = w; *p && v.size() < size; ++p) v.push_back(static_cast<std::uint8_t>(*p));
      if (v.size() < size) v.push_back(' ');
    }
  }
  return v;
}

// Any method but 10 goes to the method 11 encoder while the member keeps the number passed in, so
// callers must pass 10 or 11; stored members come from storedMember instead.
MemberSpec packedMember(const std::string& name, const std::vector<std::uint8_t>& data, int method,
                        std::uint16_t date, std::uint16_t time) {
  MemberSpec m;
  m.name = name;
  m.method = static_cast<std::uint8_t>(method);
  m.packed = method == 10 ? tool::encodeMethod10(data.data(), data.size())
                          : tool::encodeMethod11(data.data(), data.size());
  m.date = date;
  m.time = time;
  // The CRC, started from 0, and the size below are those of the unpacked data, not of m.packed.
  m.crc = crc16Update(0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  return m;
}

// members[i] and contents[i] belong together and make up member number i + 1. `trailer` is what
// goes into the archive and `paths` what a run with /P should make of it, so a change to one needs
// the same change to the other.
struct LookAlike {
  std::vector<MemberSpec> members;
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<TrailerSpec> trailer;
  std::map<int, std::string> paths;  // member number -> directory below the destination
};

LookAlike dataFile() {
  LookAlike a;
  for (int i = 1; i <= 2; ++i) {
    // Neither seed, 1 or 2, is a multiple of 3, so both members are text-like.
    a.contents.push_back(content(i == 1 ? 23000 : 150000, static_cast<unsigned>(i)));
    a.members.push_back(packedMember(i == 1 ? "TOVEK.DAT" : "TOVEK.IDX", a.contents.back(), 11,
                                     static_cast<std::uint16_t>((12 << 9) | (6 << 5) | 14),
                                     static_cast<std::uint16_t>((9 << 11) | (30 << 5))));
  }
  return a;
}

LookAlike programFile() {
  LookAlike a;
  for (int i = 1; i <= 70; ++i) {
    // Members 1-45 of method 11, 46-70 of method 10.
    const int method = i <= 45 ? 11 : 10;
    // No size is 0, and the sizes are spread below 40010: member 1 has 7919 + 10 = 7929 bytes,
    // member 10 has 79190 % 40000 = 39190.
    const std::size_t size = static_cast<std::size_t>((i * 7919) % 40000 + (i % 10 == 0 ? 0 : 10));
    a.contents.push_back(content(size, static_cast<unsigned>(i + 100)));
    char name[13];
    std::snprintf(name, sizeof name, "PART%02d.%s", i, i % 4 == 0 ? "EXE" : i % 4 == 1 ? "OVL" : "TXT");
    // The remainders keep each field of the DOS date and time possible: months 1 to 12, days 1 to
    // 28, which every month has, and seconds 0 to 58, counted in twos.
    a.members.push_back(packedMember(name, a.contents.back(), method,
                                     static_cast<std::uint16_t>(((11 + i % 3) << 9) | ((1 + i % 12) << 5) | (1 + i % 28)),
                                     static_cast<std::uint16_t>(((i % 24) << 11) | ((i % 60) << 5) | (i % 30))));
  }
  // Six records with an empty path. They get no entry in `paths`, so these members are expected in
  // the destination itself even with /P.
  for (int i = 16; i <= 21; ++i) a.trailer.push_back({kRecordPath, static_cast<std::uint16_t>(i), {}});
  // Two paths of 18 bytes, each naming two directory levels.
  a.trailer.push_back({kRecordPath, 36, bytesOfText("\\PROGRAMS\\DRIVERS\\")});
  a.trailer.push_back({kRecordPath, 37, bytesOfText("\\PROGRAMS\\UTILITY\\")});
  // The same directories as a test sees them on disk: no leading separator, and slashes for
  // backslashes.
  a.paths[36] = "PROGRAMS/DRIVERS/";
  a.paths[37] = "PROGRAMS/UTILITY/";
  return a;
}

// The console shows backslashes, while the paths compared on disk have slashes.
std::string shown(const std::string& path) {
  std::string s = path;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

std::time_t localTimeOf(std::uint16_t date, std::uint16_t time) {
  return tool::fromDosDateTime({date, time});
}

// Runs the file into a fresh folder, with or without /P, and checks every
// console line, file and date.
void checkRun(const LookAlike& a, const std::string& selfName, bool withPaths) {
  SfxFixture f(writeArchive(a.members, a.trailer), selfName);
  std::vector<std::string> arguments{"out"};
  if (withPaths) arguments.push_back("/P");
  ProcessResult r = f.run(arguments);
  // A failure here leaves only checkRun; the calling test goes on with its next call.
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::string expected;
  std::map<std::string, std::string> files;
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    std::string relative = a.members[i].name;
    // Members are numbered from 1, so index 35 looks up path 36.
    if (withPaths && a.paths.count(number)) relative = a.paths.at(number) + relative;
    expected += goodLine("out\\" + shown(relative));
    files[relative] = stringOf(a.contents[i]);
  }
  EXPECT_EQ(r.out, expected);
  // Whole trees are compared, so an extra file fails as a missing one does.
  EXPECT_EQ(listTree(f / "out"), files);
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    std::string relative = a.members[i].name;
    if (withPaths && a.paths.count(number)) relative = a.paths.at(number) + relative;
    EXPECT_EQ(modificationTime(f / ("out/" + relative)), localTimeOf(a.members[i].date, a.members[i].time))
        << relative;
  }

  // Run again over the same folder: with /W every file is replaced without a
  // question; without it, every answer N keeps the file.
  std::vector<std::string> again = arguments;
  again.push_back("/W");
  ProcessResult w = f.run(again);
  EXPECT_EQ(w.exitCode, 0);
  // Equal output also shows that no question was asked.
  EXPECT_EQ(w.out, expected);
  // One key for each member, as each file already exists and is asked about.
  ProcessResult n = f.run(arguments, std::string(a.members.size(), 'N'));
  EXPECT_EQ(n.exitCode, 0);
  // Old and new contents are equal, so the tree below cannot tell a kept file from a rewritten
  // one; the missing word can.
  EXPECT_EQ(n.out.find("Expanding"), std::string::npos);
  EXPECT_EQ(listTree(f / "out"), files);
}

TEST(LookAlike, DataFile) {
  const LookAlike a = dataFile();
  for (const MemberSpec& m : a.members) EXPECT_EQ(m.method, 11);
  std::vector<std::uint8_t> archive = writeArchive(a.members, a.trailer);
  // The trailer area is FEh 00h alone.
  EXPECT_EQ(archive[archive.size() - 2], 0xFE);
  EXPECT_EQ(archive[archive.size() - 1], 0x00);
  EXPECT_EQ(archive[archive.size() - 4], 0x1A);
  checkRun(a, "TOVEKSET.EXE", false);
  // Without path records, /P must change nothing.
  checkRun(a, "TOVEKSET.EXE", true);
}

TEST(LookAlike, ProgramFile) {
  const LookAlike a = programFile();
  int method10 = 0, method11 = 0;
  // The conditional yields the counter itself, so ++ raises the chosen one.
  for (const MemberSpec& m : a.members) (m.method == 10 ? method10 : method11)++;
  EXPECT_EQ(method10, 25);
  EXPECT_EQ(method11, 45);
  EXPECT_EQ(a.trailer.size(), 8u);
  checkRun(a, "TOVEKRUN.EXE", false);
  // Here PART36.EXE is expected in PROGRAMS/DRIVERS and PART37.OVL in PROGRAMS/UTILITY.
  checkRun(a, "TOVEKRUN.EXE", true);
}

}  // namespace
}  // namespace sfx::test

namespace sfx::test {
namespace {

TEST(MixedMethods, StoredAndBothPackedMethodsInOneFile) {
  std::vector<MemberSpec> members;
  std::vector<std::vector<std::uint8_t>> contents;
  std::string expected;
  // The order puts different methods next to each other as well as method 11 twice in a row, so
  // state left over from one member would spoil the next.
  const int methods[] = {2, 10, 11, 11, 10, 2};
  for (int i = 0; i < 6; ++i) {
    // Sizes run from 5 to 100005 bytes; seeds 9 and 12 make members 2 and 5, counted from 0,
    // binary-like.
    contents.push_back(content(static_cast<std::size_t>(20000 * i + 5), static_cast<unsigned>(i + 7)));
    const std::string name = "MIX" + std::to_string(i) + ".BIN";
    members.push_back(methods[i] == 2 ? tool::storedMember(name, contents.back(), 0x5A21, 0x6000)
                                      : packedMember(name, contents.back(), methods[i], 0x5A21, 0x6000));
    // Even the member of 5 bytes must draw the full bar of ten cells.
    expected += goodLine("out\\" + name);
  }
  SfxFixture f(writeArchive(members));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, expected);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(readFile(f / ("out/MIX" + std::to_string(i) + ".BIN")), stringOf(contents[static_cast<std::size_t>(i)]));
  }
}

}  // namespace
}  // namespace sfx::test
