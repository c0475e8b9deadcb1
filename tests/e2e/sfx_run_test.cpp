// The self-extractor run as a process over archives built for each case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "e2e/sfx_helpers.h"
#include "tool/create/dos_time.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;
using tool::writeArchive;

constexpr std::uint16_t kDate = (45 << 9) | (1 << 5) | 2;     // 2025-01-02
// Seconds are kept halved in the low five bits, so 15 stands for 30, and an odd second could not
// be expressed.
constexpr std::uint16_t kTime = (13 << 11) | (14 << 5) | 15;  // 13:14:30

std::time_t localTimeOf(std::uint16_t date, std::uint16_t time) {
  return tool::fromDosDateTime({date, time});
}

// Fills the bytes from a linear congruential generator, so the same size and seed give the same
// content and a test can build what it expects a second time. The arithmetic relies on unsigned
// wrapping. Each byte is taken from bits 16 to 23, as the low bits of such a generator repeat
// quickly: seed 1 gives 41C67EA6h first, and so the byte C6h.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed = 1) {
  std::vector<std::uint8_t> v(size);
  unsigned x = seed;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return v;
}

// Raw bytes of a one-member archive without its end marker and trailer.
std::vector<std::uint8_t> memberBytes(const MemberSpec& member) {
  std::vector<std::uint8_t> a = writeArchive({member});
  // The cut of four fits because no trailer records are passed to writeArchive. Left in place, the
  // end marker would stop the program before whatever a test appends.
  a.resize(a.size() - 4);  // 1Ah 00h FEh 00h
  return a;
}

TEST(SfxRun, GoodRunConsoleFilesAndDates) {
  SfxFixture f(writeArchive({storedMember("HELLO.TXT", bytesOfText("Hello\r\n"), kDate, kTime),
                             storedMember("EMPTY.DAT", {}, kDate, kTime),
                             storedMember("BIG.BIN", pattern(200000), kDate, kTime)}));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine("out\\HELLO.TXT") + goodLine("out\\EMPTY.DAT") + goodLine("out\\BIG.BIN"));
  EXPECT_EQ(readFile(f / "out/HELLO.TXT"), "Hello\r\n");
  EXPECT_EQ(readFile(f / "out/EMPTY.DAT"), "");
  EXPECT_EQ(bytesOf(readFile(f / "out/BIG.BIN")), pattern(200000));
  EXPECT_EQ(modificationTime(f / "out/BIG.BIN"), localTimeOf(kDate, kTime));
  EXPECT_EQ(modificationTime(f / "out/EMPTY.DAT"), localTimeOf(kDate, kTime));
  // Nothing else is left behind.
  EXPECT_EQ(listTree(f / "out").size(), 3u);
}

TEST(SfxRun, NoDestinationMeansTheCurrentFolder) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  ProcessResult r = f.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine("A.TXT"));
  EXPECT_EQ(readFile(f / "A.TXT"), "a");
}

// With no member to write, the destination folder is not made either, and an empty archive is no
// error.
TEST(SfxRun, OnlyTheEndMarker) {
  SfxFixture f(writeArchive({}));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fileExists(f / "out"));
}

TEST(SfxRun, DamagedHeaderIsSkipped) {
  // 100 bytes of damage where the second header should be.
  std::vector<std::uint8_t> archive = memberBytes(storedMember("ONE.TXT", bytesOfText("1")));
  // None of the filler is 1Ah, so the search for the next header runs over all 100 bytes and goes
  // on with TWO.TXT. Damage between members leaves the exit code at 0.
  archive.insert(archive.end(), 100, 0x55);
  archive = concat(archive, writeArchive({storedMember("TWO.TXT", bytesOfText("2"))}));
  SfxFixture f(archive);
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine("out\\ONE.TXT") + "Warning!  Encountered bad archive header!\r\n" +
                       "Skipped 100 bytes.\r\n" + goodLine("out\\TWO.TXT"));
  EXPECT_EQ(readFile(f / "out/TWO.TXT"), "2");
}

TEST(SfxRun, EndMarkerInsideDamageEndsTheArchive) {
  std::vector<std::uint8_t> archive = memberBytes(storedMember("ONE.TXT", bytesOfText("1")));
  // The search stops at the pair 1Ah 00h after three bytes, hence `Skipped 3 bytes.`, and TWO.TXT
  // behind it is not reached. The pair is followed by 55h, where a trailer would begin with FEh.
  archive.insert(archive.end(), {0x55, 0x55, 0x55, 0x1A, 0x00, 0x55});
  archive = concat(archive, writeArchive({storedMember("TWO.TXT", bytesOfText("2"))}));
  SfxFixture f(archive);
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  // The walk takes the same pair for the end marker, so the trailer records
  // are looked for right behind it: that damage is reported too.
  EXPECT_EQ(r.out, "Warning!  Encountered bad archive header!\r\n" + goodLine("out\\ONE.TXT") +
                       "Warning!  Encountered bad archive header!\r\n" + "Skipped 3 bytes.\r\n");
  EXPECT_FALSE(fileExists(f / "out/TWO.TXT"));
}

// Nothing follows the member, so the warning comes without a count of skipped bytes, and the exit
// code stays 0.
TEST(SfxRun, MissingEndMarkerWarnsOnce) {
  SfxFixture f(memberBytes(storedMember("ONE.TXT", bytesOfText("1"))));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine("out\\ONE.TXT") + "Warning!  Encountered bad archive header!\r\n");
}

TEST(SfxRun, PackedDataCutShortIsDamaged) {
  MemberSpec m = storedMember("CUT.BIN", pattern(5000));
  std::vector<std::uint8_t> archive = memberBytes(m);
  // memberBytes has taken the end marker off already, so all 2500 bytes cut here are the member's
  // data. Half of 5000 is left and the bar stops at 5 of its 10 cells; the lack of a marker then
  // adds the warning.
  archive.resize(archive.size() - 2500);
  SfxFixture f(archive);
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, damagedLine("out\\CUT.BIN", 5) + "Warning!  Encountered bad archive header!\r\n");
  EXPECT_FALSE(fileExists(f / "out/CUT.BIN"));
  EXPECT_EQ(listTree(f / "out").size(), 0u);
}

TEST(SfxRun, CrcMismatchThenGoodMembers) {
  MemberSpec bad = storedMember("BAD.TXT", bytesOfText("bad"));
  // Flips one bit of the stated CRC and leaves the data whole, so the bar fills its ten cells
  // before the mismatch is found.
  bad.crc ^= 1;
  SfxFixture f(writeArchive({bad, storedMember("GOOD.TXT", bytesOfText("good"))}));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, damagedLine("out\\BAD.TXT", 10) + goodLine("out\\GOOD.TXT"));
  EXPECT_FALSE(fileExists(f / "out/BAD.TXT"));
}

// An unsupported member is reported and does not change the exit code. To reach LAST.TXT, the
// program has to step over the data of each one before it.
TEST(SfxRun, UnsupportedMethodsArePassedOver) {
  std::vector<MemberSpec> members;
  std::string expected;
  for (int method : {1, 3, 4, 5, 6, 7, 8, 9}) {
    MemberSpec m = storedMember("M" + std::to_string(method) + ".BIN", bytesOfText("xyz"));
    m.method = static_cast<std::uint8_t>(method);
    members.push_back(m);
    expected += "compression type " + std::to_string(method) + " not supported.\r\n";
  }
  members.push_back(storedMember("LAST.TXT", bytesOfText("last")));
  expected += goodLine("out\\LAST.TXT");
  SfxFixture f(writeArchive(members));
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(listTree(f / "out").size(), 1u);
}

TEST(SfxRun, ExistingFileAnswers) {
  struct Case {
    std::vector<std::string> arguments;
    std::string keys;
    bool closeStdin;
    std::string question;  // console before the member line
    bool replaced;
  };
  const std::string ask = "out\\A.TXT exists.  Overwrite it? [Y/N]:";
  // With `/W` nothing is asked. An N in either case keeps the file; a key that is neither answer
  // is echoed and the program waits for the next, as in `xY`; input that has ended counts as a no,
  // with just the line end shown. Declining is no failure, so the exit code is 0 throughout.
  const Case cases[] = {
      {{"out", "/W"}, "", false, "", true},
      {{"out"}, "N", false, ask + "N\r\n", false},
      {{"out"}, "n", false, ask + "n\r\n", false},
      {{"out"}, "xY", false, ask + "xY\r\n", true},
      {{"out"}, "", true, ask + "\r\n", false},
  };
  for (const Case& c : cases) {
    SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("new"))}));
    ::mkdir((f / "out").c_str(), 0777);
    writeFile(f / "out/A.TXT", "old");
    ProcessResult r = f.run(c.arguments, c.keys, c.closeStdin);
    EXPECT_EQ(r.exitCode, 0) << c.keys;
    EXPECT_EQ(r.out, c.question + (c.replaced ? goodLine("out\\A.TXT") : "")) << c.keys;
    EXPECT_EQ(readFile(f / "out/A.TXT"), c.replaced ? "new" : "old") << c.keys;
    EXPECT_EQ(listTree(f / "out").size(), 1u);
  }
}

TEST(SfxRun, ReadOnlyTargetIsRefused) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("new"))}));
  ::mkdir((f / "out").c_str(), 0777);
  writeFile(f / "out/A.TXT", "old");
  ::chmod((f / "out/A.TXT").c_str(), 0444);
  // `/W` does away with the question but not with the file's write protection: the member is
  // refused, the old content stays and the exit code is still 0.
  ProcessResult r = f.run({"out", "/W"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Could not open out\\A.TXT\r\n");
  EXPECT_EQ(readFile(f / "out/A.TXT"), "old");
}

TEST(SfxRun, DirectoryInTheWayIsRefused) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("new"))}));
  ::mkdir((f / "out").c_str(), 0777);
  ::mkdir((f / "out/A.TXT").c_str(), 0777);
  // A folder has the member's name, so there is nothing to overwrite: no question comes, even
  // without `/W`.
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Could not open out\\A.TXT\r\n");
}

TEST(SfxRun, MissingDirectoriesAreMade) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  ProcessResult r = f.run({"one/two\\three"});
  // Both separators part folders here, so three levels are made. The console repeats this relative
  // destination as given and adds the member's name behind a backslash.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine("one/two\\three\\A.TXT"));
  EXPECT_EQ(readFile(f / "one/two/three/A.TXT"), "a");
}

TEST(SfxRun, AbsoluteDestination) {
  TempDir target;
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  const std::string destination = target / "deep/out";
  std::string shown = programPath(destination);
  // An absolute destination is expected with backslashes throughout, unlike the relative one in
  // MissingDirectoriesAreMade, which keeps its slash.
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  ProcessResult r = f.run({"/W", programPath(destination)});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine(shown + "\\A.TXT"));
  EXPECT_EQ(readFile(destination + "/A.TXT"), "a");
}

TEST(SfxRun, DestinationWithBlanks) {
  TempDir target;
  const std::string absolute = target / "deep dir/my out";
  std::string shown = programPath(absolute);
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  struct Case {
    std::string argument, shown, path;
  };
  const Case cases[] = {{"my out", "my out", "my out"}, {programPath(absolute), shown, absolute}};
  for (const Case& c : cases) {
    SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
    const std::string path = c.path[0] == '/' ? c.path : f / c.path;
    // The destination stands between two switches, so a blank taken as a separator, or a switch
    // taken into the name, would change the folder that the checks below look in.
    ProcessResult r = f.run({"/W", c.argument, "/P"});
    EXPECT_EQ(r.exitCode, 0) << c.argument;
    EXPECT_EQ(r.out, goodLine(c.shown + "\\A.TXT"));
    EXPECT_EQ(readFile(path + "/A.TXT"), "a");
    EXPECT_EQ(listTree(path).size(), 1u);
  }
  EXPECT_EQ(listTree(target.path()).size(), 1u);  // deep dir/my out/A.TXT alone
}

TEST(SfxRun, DestinationTooLongIsRefused) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  // One character more than the 4094 a destination may have; cut, it would
  // name another folder.
  const std::string word = "out/" + std::string(4095 - 4, 'd');
  ProcessResult r = f.run({word});
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.out, "Destination too long.\r\n");
  EXPECT_EQ(listTree(f.path()).size(), 1u);  // the program alone
}

// The member has no stored path here, so `/P` has nothing to add and the console is that of a run
// without it.
TEST(SfxRun, PWithoutStoredPathIsTheSame) {
  SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
  ProcessResult r = f.run({"out", "/P"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, goodLine("out\\A.TXT"));
}

TEST(SfxRun, NamesThatWouldLeaveTheDestinationAreRefused) {
  // Even `SUB\X.TXT`, which would stay below the destination, is refused, as a name with a
  // separator in it is not accepted. The empty name gives a console line that ends in the
  // backslash behind `out`.
  const char* names[] = {"..", ".", "..\\EVIL.TXT", "../EVIL.TXT", "C:EVIL.TXT", "/tmp/EVIL", "SUB\\X.TXT", ""};
  std::vector<MemberSpec> members;
  std::string expected;
  for (const char* name : names) {
    members.push_back(storedMember(name, bytesOfText("evil")));
    expected += std::string("Could not open out\\") + name + "\r\n";
  }
  members.push_back(storedMember("OK.TXT", bytesOfText("ok")));
  expected += goodLine("out\\OK.TXT");
  SfxFixture f(writeArchive(members));
  // The listing is taken one level above `out`, so a file that `..` led to would be counted as
  // well; OK.TXT has to be the single addition.
  const auto before = listTree(f.path());
  ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, expected);
  auto after = listTree(f.path());
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.count("out/OK.TXT"), 1u);
}

// The bare program image ends with 7, the code that a destination too long gives too, and not with
// the 1 of damaged members.
TEST(SfxRun, NeverJoinedProgramSaysSo) {
  TempDir dir;
  ProcessResult r = runProgram({sfxImage()}, dir.path());
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.out, "No archive is joined to this program.\r\n");
}

}  // namespace
}  // namespace sfx::test
