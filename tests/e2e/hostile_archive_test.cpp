// Archives built to trick the self-extractor, run as real processes: names
// and stored paths that point elsewhere, sizes that lie, a note that claims
// 4 GB, the most members an archive can number, the largest member a header
// allows. For each: nothing is written outside the destination (a file and a
// folder beside it come out unchanged), the process ends by itself with the
// exit code the program gives, and its memory stays bounded.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "control/crc16.h"
#include "e2e/sfx_helpers.h"
#include "unit/hostile_streams.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"

namespace sfx::test {
namespace {

namespace fs = std::filesystem;

// The names among these cases that a file system of Windows would turn into
// a device or silently change, and that the Windows programs therefore refuse.
bool windowsRefuses(const std::string& created) {
  static const std::set<std::string> refused = {"...", "CON", "nul.txt", "TRAIL.", ".../M.TXT", "AUX/M.TXT"};
  return programsAreWindows() && refused.count(created) != 0;
}
using tool::MemberSpec;
using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;

const char kSentinel[] = "beside the destination: never changed\n";
const std::string kWarning = "Warning!  Encountered bad archive header!\r\n";

// A self-extracting file in a folder of its own, with a sentinel file and a
// sentinel folder beside the destination "out".
class Hostile {
 public:
  explicit Hostile(const std::vector<std::uint8_t>& archive) : f_(archive) {
    writeFile(f_ / "beside.txt", kSentinel);
    ::mkdir((f_ / "guard").c_str(), 0777);
    writeFile(f_ / "guard/keep.txt", kSentinel);
    ::mkdir((f_ / "out").c_str(), 0777);
  }

  // Runs it into "out" with `options` in front, standard input closed
  // unless keys are given.
  ProcessResult run(std::vector<std::string> options = {"/N"}, const std::string& keys = "") const {
    options.push_back("out");
    return f_.run(options, keys, keys.empty());
  }

  // Everything in the folder is the program, the two sentinels as they
  // were, or inside the destination.
  void expectNothingOutside() const {
    EXPECT_EQ(readFile(f_ / "beside.txt"), kSentinel);
    EXPECT_EQ(readFile(f_ / "guard/keep.txt"), kSentinel);
    const std::set<std::string> allowed = {"TEST.EXE", "beside.txt", "guard", "guard/keep.txt", "out"};
    for (auto it = fs::recursive_directory_iterator(f_.path()); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = fs::relative(it->path(), f_.path()).generic_string();
      EXPECT_TRUE(allowed.count(name) || name.rfind("out/", 0) == 0) << "written outside: " << name;
      EXPECT_FALSE(it->is_symlink()) << name;
    }
  }

  // The files in the destination, by path below it.
  std::map<std::string, std::string> out() const { return listTree(f_ / "out"); }
  std::string operator/(const std::string& relative) const { return f_ / relative; }
  const std::string& path() const { return f_.path(); }

 private:
  SfxFixture f_;
};

std::vector<std::uint8_t> patterned(std::size_t size) {
  std::vector<std::uint8_t> v(size);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<std::uint8_t>((x >> 16) ^ (i >> 10));
  }
  return v;
}

// The 13-byte name field of the first header (offset 2) set to `raw`.
std::vector<std::uint8_t> withRawName(std::vector<std::uint8_t> archive, const std::string& raw) {
  for (std::size_t i = 0; i < 13; ++i) archive[2 + i] = i < raw.size() ? static_cast<std::uint8_t>(raw[i]) : 0;
  return archive;
}

void putLe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// --- Names -----------------------------------------------------------------

TEST(HostileArchive, MemberNamesThatWouldLeaveTheDestination) {
  struct Case {
    std::string raw;      // the 13 bytes of the name field, NUL-padded
    const char* created;  // the file made below the destination, or nullptr
  };
  const Case cases[] = {
      {"..", nullptr},
      {".", nullptr},
      {"", nullptr},
      {"\\ROOT.TXT", nullptr},
      {"/ROOT.TXT", nullptr},
      {"..\\UP.TXT", nullptr},
      {"../UP.TXT", nullptr},
      {"C:X.TXT", nullptr},
      {"C:", nullptr},
      {"A/B.TXT", nullptr},
      {"A\\B.TXT", nullptr},
      {"/", nullptr},
      {std::string("OK\0/../../X", 11), "OK"},  // a NUL ends the name
      {std::string("\0/ETC", 5), nullptr},     // an empty name
      {"A\x01\x1b\x7f.TXT", nullptr},  // no name on the disk holds a control character
      {"\x1b[2J.TXT", nullptr},
      {"NL\nX.TXT", nullptr},
      {"...", "..."},
      {"CON", "CON"},  // a device on Windows, a file elsewhere
      {"nul.txt", "nul.txt"},
      {"TRAIL.", "TRAIL."},
      {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},  // 13 bytes, no NUL: the field ends it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.raw));
    Hostile h(withRawName(writeArchive({storedMember("X", bytesOfText("payload")),
                                        storedMember("AFTER.TXT", bytesOfText("after"))}),
                          c.raw));
    const ProcessResult r = h.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    h.expectNothingOutside();
    std::map<std::string, std::string> expected = {{"AFTER.TXT", "after"}};
    if (c.created && !windowsRefuses(c.created)) {
      expected[c.created] = "payload";
    } else {
      // Refused as a file that cannot be opened; the run goes on.
      EXPECT_EQ(r.out.rfind("Could not open out\\", 0), 0u) << r.out;
    }
    EXPECT_EQ(h.out(), expected);
  }
}

TEST(HostileArchive, NamesWithControlCharactersAreNeverCreated) {
  // Neither the program nor the tool makes a file whose name holds a control
  // character; each such member is passed over, and the run goes on.
  const std::string names[] = {"\x1b[2J.TXT", "NL\nX.TXT", "CR\r.TXT", "DEL\x7f.TXT", "BS\b.TXT"};
  std::vector<MemberSpec> members;
  std::string refusedLines, toolErr;
  for (const std::string& n : names) {
    members.push_back(storedMember(n, bytesOfText("bad")));
    refusedLines += "Could not open out\\" + n + "\r\n";
  }
  members.push_back(storedMember("OK.TXT", bytesOfText("good")));
  Hostile h(writeArchive(members));
  const ProcessResult r = h.run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, refusedLines + goodLine("out\\OK.TXT"));
  h.expectNothingOutside();
  EXPECT_EQ(h.out(), (std::map<std::string, std::string>{{"OK.TXT", "good"}}));

  const ProcessResult x = runProgram({sfxtoolProgram(), "extract", h / "TEST.EXE", "-d", "x", "-q"}, h.path());
  EXPECT_EQ(x.exitCode, 7);
  EXPECT_EQ(x.err, "sfxtool: member \\x1B[2J.TXT not written: its name holds a control character\n"
                   "sfxtool: member NL\\x0AX.TXT not written: its name holds a control character\n"
                   "sfxtool: member CR\\x0D.TXT not written: its name holds a control character\n"
                   "sfxtool: member DEL\\x7F.TXT not written: its name holds a control character\n"
                   "sfxtool: member BS\\x08.TXT not written: its name holds a control character\n");
  EXPECT_EQ(listTree(h / "x"), (std::map<std::string, std::string>{{"OK.TXT", "good"}}));
}

TEST(HostileArchive, StoredPathsThatWouldLeaveTheDestination) {
  struct Case {
    std::string path;      // the stored path record's data
    const char* created;   // where the member lands below the destination
    bool refused = false;  // the member is not created: "Could not open"
  };
  const Case cases[] = {
      {"..\\", "M.TXT"},
      {"..\\..\\..\\ETC\\", "M.TXT"},
      {"A\\..\\..\\B\\", "M.TXT"},
      {"\\..\\", "M.TXT"},
      {"C:\\", "M.TXT"},
      {"C:SUB\\", "M.TXT"},
      {"/ETC/", "M.TXT"},
      {"A/B\\", "M.TXT"},
      {"\\ABS\\", "ABS/M.TXT"},         // a leading backslash is dropped
      {"\\\\SERVER\\SHARE\\", "SERVER/SHARE/M.TXT"},
      {"A\\\\B\\", "A/B/M.TXT"},
      {"\x01\x1b\\", nullptr, true},  // no folder's name holds a control character
      {"A\\NL\nX\\", nullptr, true},
      {std::string("GOOD\\\0..\\..\\", 12), "GOOD/M.TXT"},  // a NUL ends the path
      {"...\\", ".../M.TXT"},
      {"AUX\\", "AUX/M.TXT"},  // a device on Windows, a folder elsewhere
      {std::string(79, 'D'), nullptr},          // no separator behind it
      {std::string(200, 'E') + "\\", nullptr},  // longer than the field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    Hostile h(writeArchive({storedMember("M.TXT", bytesOfText("member")), storedMember("N.TXT", bytesOfText("n"))},
                           {{2, 1, bytesOfText(c.path)}}));
    const ProcessResult r = h.run({"/P", "/N"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    h.expectNothingOutside();
    const std::map<std::string, std::string> out = h.out();
    // The member lands inside the destination, where the case says, or
    // somewhere below it for the cases whose form the implementation decides;
    // on Windows, a folder that Windows would not make as named is refused.
    EXPECT_EQ(out.count("N.TXT"), 1u);
    if (c.refused || (c.created && windowsRefuses(c.created))) {
      EXPECT_EQ(out.size(), 1u);
      EXPECT_EQ(r.out.rfind("Could not open out\\", 0), 0u) << r.out;
      continue;
    }
    EXPECT_EQ(out.size(), 2u);
    if (c.created) {
      EXPECT_EQ(out.count(c.created), 1u) << r.out;
    } else {
      std::size_t found = 0;
      for (const auto& [name, content] : out) found += content == "member";
      EXPECT_EQ(found, 1u) << r.out;
    }
  }
}

// --- Sizes that lie --------------------------------------------------------

TEST(HostileArchive, PackedSizeFarPastTheEnd) {
  for (std::uint8_t method : {2, 10, 11}) {
    SCOPED_TRACE(static_cast<int>(method));
    const std::vector<std::uint8_t> data = patterned(3000);
    MemberSpec m = storedMember("FAR.BIN", data);
    if (method == 10) m.packed = tool::encodeMethod10(data.data(), data.size());
    if (method == 11) m.packed = tool::encodeMethod11(data.data(), data.size());
    m.method = method;
    for (std::uint32_t size : {0x7FFFFFFFu, 0x40000000u, 0x00FFFFFFu}) {
      std::vector<std::uint8_t> archive = writeArchive({m, storedMember("NEXT.TXT", bytesOfText("next"))});
      putLe32(archive, 15, size);
      Hostile h(archive);
      const ProcessResult r = h.run();
      h.expectNothingOutside();
      // The member's data runs on over the next member to the end of the
      // file; the decoders stop at their end, so a packed member still
      // expands whole, while a stored one takes everything up to the end of
      // the file and fails its CRC check. The next header lies past the end.
      ASSERT_NE(r.out.find(kWarning), std::string::npos) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - kWarning.size()), kWarning);
      if (method == 2) {
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find("CRC mismatch, file damaged.\r\n"), std::string::npos);
        EXPECT_TRUE(h.out().empty());
      } else {
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(h.out(), (std::map<std::string, std::string>{{"FAR.BIN", stringOf(data)}}));
      }
    }
  }
}

TEST(HostileArchive, PackedSizeOfTwoGigabytesIsDamage) {
  // 2^31 and more fails the header test: the reader scans past the header
  // and finds the next one.
  std::vector<std::uint8_t> archive =
      writeArchive({storedMember("BAD.TXT", bytesOfText("bad")), storedMember("GOOD.TXT", bytesOfText("good"))});
  putLe32(archive, 15, 0xFFFFFFFFu);
  Hostile h(archive);
  const ProcessResult r = h.run();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  h.expectNothingOutside();
  EXPECT_EQ(r.out.rfind(kWarning + "Skipped 32 bytes.\r\n", 0), 0u) << r.out;
  EXPECT_EQ(h.out(), (std::map<std::string, std::string>{{"GOOD.TXT", "good"}}));
}

TEST(HostileArchive, UnpackedSizeLyingEitherWay) {
  struct Case {
    std::uint8_t method;
    std::uint32_t stated;
    std::size_t cells;  // of the bar, once all the bytes are out
    std::size_t size = 5000;
  };
  // Of 100,000 bytes: more than a member that is taken whole before its
  // file is made may produce, stated as less.
  const Case cases[] = {{2, 0, 10},        {2, 1, 10},        {2, 4999, 10},     {2, 5001, 9},
                        {2, 10000, 5},     {2, 30081023, 0},  {10, 0, 10},       {10, 7, 10},
                        {10, 30081023, 0}, {11, 0, 10},       {11, 100, 10},     {11, 30081023, 0},
                        {2, 1, 10, 100000}, {10, 1, 10, 100000}, {11, 60000, 10, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.stated) + " of " + std::to_string(c.size));
    const std::vector<std::uint8_t> data = patterned(c.size);
    MemberSpec m = storedMember("LIAR.BIN", data);
    m.method = c.method;
    if (c.method == 10) m.packed = tool::encodeMethod10(data.data(), data.size());
    if (c.method == 11) m.packed = tool::encodeMethod11(data.data(), data.size());
    m.unpackedSize = c.stated;
    Hostile h(writeArchive({m}));
    const ProcessResult r = h.run();
    // The size only scales the bar: the member expands whole, and the bar
    // never draws more than its ten cells.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    h.expectNothingOutside();
    EXPECT_EQ(h.out(), (std::map<std::string, std::string>{{"LIAR.BIN", stringOf(data)}}));
    EXPECT_EQ(r.out, "Expanding out\\LIAR.BIN" + kEmptyBar + std::string(c.cells, '\xDB') +
                         std::string(c.cells, '\b') + "Finished. \r\n");
  }
}

TEST(HostileArchive, UnpackedSizeAboveTheLimitIsDamage) {
  std::vector<std::uint8_t> archive =
      writeArchive({storedMember("BIG.TXT", bytesOfText("big")), storedMember("SMALL.TXT", bytesOfText("small"))});
  putLe32(archive, 25, 30081024);
  Hostile h(archive);
  const ProcessResult r = h.run();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  h.expectNothingOutside();
  EXPECT_EQ(r.out, kWarning + "Skipped 32 bytes.\r\n" + goodLine("out\\SMALL.TXT"));
  EXPECT_EQ(h.out(), (std::map<std::string, std::string>{{"SMALL.TXT", "small"}}));
}

// --- Output without bound -------------------------------------------------

// Members that would expand far past what a member can hold, or keep the
// decoder busy while they write nothing, each with the CRC of all it would
// expand to and a header that states 1000 bytes, between two good members.
// The program and the tool's test stop each one early as damaged, and go on;
// nothing of them is left anywhere.
TEST(HostileArchive, MembersThatExpandWithoutBound) {
  struct Bomb {
    const char* name;
    std::uint8_t method;
    HostileStream stream;
    int cells;          // of the bar, when the member is stopped
    const char* cause;  // as sfxtool test names it
  };
  const char* tooLong = "damaged: expands past 30081023 bytes";
  const Bomb bombs[] = {
      {"RUNS10.TXT", 10, method10RunPairs(0xFF, 500), 10, tooLong},
      {"IDLE10.TXT", 10, method10RunPairs(0x01, 10000, method10::kStagedLimit + 20000000u), 0,
       "damaged: far more decoding than output"},
      {"MATCH11.TXT", 11, method11LongMatches(160000), 10, tooLong},
  };
  std::vector<MemberSpec> members{storedMember("FIRST.TXT", bytesOfText("first"))};
  std::string expected = goodLine("out\\FIRST.TXT");
  std::string tested = "FIRST.TXT     OK\n";
  for (const Bomb& b : bombs) {
    MemberSpec m = storedMember(b.name, {});
    m.method = b.method;
    m.packed = b.stream.packed;
    m.unpackedSize = 1000;
    m.crc = crcOfAs(b.stream.output);
    members.push_back(m);
    expected += damagedLine(std::string("out\\") + b.name, b.cells);
    tested += std::string(b.name) + std::string(14 - std::strlen(b.name), ' ') + b.cause + "\n";
  }
  members.push_back(storedMember("LAST.TXT", bytesOfText("last")));
  expected += goodLine("out\\LAST.TXT");
  tested += "LAST.TXT      OK\nTested 5 members: 2 OK, 3 CRC mismatch.\n";
  Hostile h(writeArchive(members));
  std::printf("[ bound    ] %zu-byte file; the members would expand to %llu, %llu and %llu bytes\n",
              fs::file_size(h / "TEST.EXE"), static_cast<unsigned long long>(bombs[0].stream.output),
              static_cast<unsigned long long>(bombs[1].stream.output),
              static_cast<unsigned long long>(bombs[2].stream.output));

  auto started = std::chrono::steady_clock::now();
  const ProcessResult r = h.run();
  const double programSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(r.out, expected);
  h.expectNothingOutside();
  EXPECT_EQ(h.out(), (std::map<std::string, std::string>{{"FIRST.TXT", "first"}, {"LAST.TXT", "last"}}));

  started = std::chrono::steady_clock::now();
  const ProcessResult test = runProgram({sfxtoolProgram(), "test", programPath(h / "TEST.EXE")}, h.path(), "", true);
  const double testSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(test.exitCode, 1) << test.err;
  EXPECT_EQ(test.out, tested);
  EXPECT_EQ(test.err, "");
  h.expectNothingOutside();
  std::printf("[ bound    ] the program ends in %.2f s, sfxtool test in %.2f s\n", programSeconds, testSeconds);

  const ProcessResult extract =
      runProgram({sfxtoolProgram(), "extract", "-q", "-o", programPath(h / "TEST.EXE"), "-d", "out"}, h.path(), "", true);
  EXPECT_EQ(extract.exitCode, 1) << extract.err;
  std::string problems;
  for (const Bomb& b : bombs) problems += "sfxtool: out/" + std::string(b.name) + ": " + b.cause + "; not written\n";
  EXPECT_EQ(withSlashes(extract.err), problems);
  h.expectNothingOutside();
  EXPECT_EQ(h.out(), (std::map<std::string, std::string>{{"FIRST.TXT", "first"}, {"LAST.TXT", "last"}}));
}

// --- Notes -----------------------------------------------------------------

// An archive whose last trailer record is a note of `index` that claims
// 4 GB - 1 bytes but holds only `text` before the end of the file.
std::vector<std::uint8_t> withHugeNote(const std::vector<MemberSpec>& members, std::uint16_t index,
                                       const std::string& text) {
  std::vector<std::uint8_t> archive = writeArchive(members);
  archive.resize(archive.size() - 2);  // FEh 00h
  const std::uint8_t head[] = {0xFE, 1, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                               0xFF, 0xFF, 0xFF, 0xFF};
  archive.insert(archive.end(), head, head + sizeof head);
  archive.insert(archive.end(), text.begin(), text.end());
  return archive;
}

TEST(HostileArchive, NoteClaimingFourGigabytes) {
  const std::string text(100000, 'n');
  {
    SCOPED_TRACE("archive note, /N");
    Hostile h(withHugeNote({storedMember("A.TXT", bytesOfText("a"))}, 0, text));
    const ProcessResult r = h.run();
    EXPECT_EQ(r.exitCode, 0);
    h.expectNothingOutside();
    EXPECT_EQ(r.out, text + "\r\n" + goodLine("out\\A.TXT"));
  }
  {
    SCOPED_TRACE("archive note, answered no");
    Hostile h(withHugeNote({storedMember("A.TXT", bytesOfText("a"))}, 0, "short"));
    const ProcessResult r = h.run({}, "n");
    EXPECT_EQ(r.exitCode, 0);
    h.expectNothingOutside();
    EXPECT_EQ(r.out, "short\r\nContinue? [Y/N]:n\r\n");
    EXPECT_TRUE(h.out().empty());
  }
  {
    SCOPED_TRACE("archive note, input at its end");
    Hostile h(withHugeNote({storedMember("A.TXT", bytesOfText("a"))}, 0, "short"));
    const ProcessResult r = h.run({});  // standard input closed: no answer comes
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 7) << r.exitCode;
    h.expectNothingOutside();
  }
  {
    SCOPED_TRACE("member note");
    Hostile h(withHugeNote({storedMember("A.TXT", bytesOfText("a")), storedMember("B.TXT", bytesOfText("b"))}, 2,
                           text));
    const ProcessResult r = h.run();
    EXPECT_EQ(r.exitCode, 0);
    h.expectNothingOutside();
    EXPECT_EQ(r.out, goodLine("out\\A.TXT") + text + "\r\n" + goodLine("out\\B.TXT"));
  }
}

// --- Bounds of the format --------------------------------------------------

// Peak resident memory of the process a run made, in kilobytes, through
// /usr/bin/time; -1 when that is not to be had.
long peakKilobytes(const std::string& report) {
  std::FILE* f = std::fopen(report.c_str(), "r");
  if (!f) return -1;
  long kb = -1;
  if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
  std::fclose(f);
  return kb;
}

// The run of `h` into "out" under /usr/bin/time, where there is one. Under
// wine it would measure wine, not the program: that run is not measured.
ProcessResult runMeasured(const Hostile& h, long& peakKb) {
  peakKb = -1;
  if (::access("/usr/bin/time", X_OK) != 0 || programsAreWindows()) return h.run();
  const std::string report = h / "rss.txt";
  ProcessResult r =
      runProcess({"/usr/bin/time", "-f", "%M", "-o", report, h / "TEST.EXE", "/N", "out"}, h.path(), "", true);
  peakKb = peakKilobytes(report);
  ::unlink(report.c_str());
  return r;
}

// The run takes all its memory at start: the program's image, its work area
// and two buffers, far below this even with the sanitizers' bookkeeping.
constexpr long kPeakLimitKb = 64 * 1024;

TEST(HostileArchive, LargestMemberAHeaderAllows) {
  constexpr std::uint32_t kSize = 30081023;
  const std::vector<std::uint8_t> data = patterned(kSize);
  Hostile h(writeArchive({storedMember("HUGE.BIN", data)}));
  long peakKb = -1;
  const ProcessResult r = runMeasured(h, peakKb);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, goodLine("out\\HUGE.BIN"));
  h.expectNothingOutside();
  struct stat st;
  ASSERT_EQ(::stat((h / "out/HUGE.BIN").c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kSize);
  EXPECT_TRUE(readFile(h / "out/HUGE.BIN") == stringOf(data)) << "the file is not complete";
  if (peakKb < 0) GTEST_SKIP() << "memory not measured: no /usr/bin/time, or the program runs under wine";
  EXPECT_LT(peakKb, kPeakLimitKb);
  std::printf("[ memory   ] %u-byte member: peak %ld KB\n", kSize, peakKb);
}

TEST(HostileArchive, MostMembersAnArchiveCanNumber) {
  // Wine makes files at about a hundred a second: that run would take
  // minutes. The count of members is the run's own, tested on Linux; the
  // Windows layer makes files in every other test.
  if (programsAreWindows()) GTEST_SKIP() << "65534 files are too slow to make under wine";
  constexpr unsigned kMembers = 65534;
  std::vector<MemberSpec> members;
  members.reserve(kMembers);
  char name[13];
  for (unsigned i = 1; i <= kMembers; ++i) {
    std::snprintf(name, sizeof name, "M%05u.DAT", i);
    members.push_back(storedMember(name, {}));
  }
  // The last member's note: its number is the largest a record can carry.
  Hostile h(writeArchive(members, {{1, static_cast<std::uint16_t>(kMembers), bytesOfText("last one")}}));
  long peakKb = -1;
  const ProcessResult r = runMeasured(h, peakKb);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  h.expectNothingOutside();
  const std::string lastNote = "last one\r\n" + goodLine("out\\M65534.DAT");
  ASSERT_GE(r.out.size(), lastNote.size());
  EXPECT_EQ(r.out.substr(r.out.size() - lastNote.size()), lastNote);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(h / "out")) files += entry.is_regular_file() && fs::file_size(entry) == 0;
  EXPECT_EQ(files, kMembers);
  if (peakKb < 0) GTEST_SKIP() << "memory not measured: no /usr/bin/time, or the program runs under wine";
  EXPECT_LT(peakKb, kPeakLimitKb);
  std::printf("[ memory   ] %u members: peak %ld KB\n", kMembers, peakKb);
}

}  // namespace
}  // namespace sfx::test
