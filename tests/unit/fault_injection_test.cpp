// The whole run over a mixed archive (stored, method 10 and method 11
// members, notes and a stored path), with the Nth call of one kind failing,
// for every N that the run reaches: reads, writes that fail, writes that
// find the disk full, creates that fail softly and hard, directories that
// cannot be made, dates that cannot be set. At every point: the message and
// exit code the program gives for that failure, no temporary or partial file
// left, the files that were there before intact, and every file that is
// there complete; with files written without a name until complete and
// with files written under a temporary name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "control/crc16.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/create/dos_time.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"
#include "unit/in_process_run.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;

constexpr std::uint16_t kDate = 0x5A21;  // 2025-01-01
constexpr std::uint16_t kTime = 0x6000;  // 12:00:00

// Text-like bytes with repeats and runs, so that both packers have work.
std::vector<std::uint8_t> textLike(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"archive ", "member ", "header ", "window ", "\r\n",
                                       "stream ",  "90 ",     "packed ", "data ",   "=========="};
  std::vector<std::uint8_t> v;
  std::uint32_t x = seed * 2654435761u + 7;
  while (v.size() < size) {
    x = x * 1103515245u + 12345u;
    const char* w = kWords[(x >> 16) % 10];
    while (*w) v.push_back(static_cast<std::uint8_t>(*w++));
    if ((x >> 8) % 13 == 0) v.push_back(static_cast<std::uint8_t>(x >> 3));
  }
  v.resize(size);
  return v;
}

MemberSpec packed(const std::string& name, std::uint8_t method, const std::vector<std::uint8_t>& data) {
  MemberSpec m;
  m.name = name;
  m.method = method;
  m.packed = method == 10 ? tool::encodeMethod10(data.data(), data.size())
                          : tool::encodeMethod11(data.data(), data.size());
  m.crc = crc16Update(0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  m.date = kDate;
  m.time = kTime;
  return m;
}

struct Fixture {
  std::vector<std::uint8_t> archive;
  std::map<std::string, std::string> complete;  // path below the destination -> content
};

// Six members; the fourth goes into NEW\SUB\ under /P, which the run must
// make. Output of methods 10 and 11 outgrows the output buffer, so each is
// written in more than one piece; the stored member takes several reads.
const Fixture& fixture() {
  static const Fixture f = [] {
    const std::vector<std::uint8_t> big = textLike(150000, 1);
    const std::vector<std::uint8_t> ten = textLike(90000, 2);
    const std::vector<std::uint8_t> eleven = textLike(80000, 3);
    const std::vector<std::uint8_t> deep = textLike(3000, 4);
    Fixture made;
    made.archive = tool::writeArchive(
        {storedMember("SMALL.TXT", {'s', 'm'}, kDate, kTime), packed("TEN.DAT", 10, ten),
         packed("ELEVEN.DAT", 11, eleven), packed("DEEP.TXT", 11, deep),
         storedMember("BIG.BIN", big, kDate, kTime), storedMember("EMPTY.DAT", {}, kDate, kTime)},
        {{1, 0, bytesOf("Archive note.")}, {1, 2, bytesOf("Note for TEN.DAT")}, {2, 4, bytesOf("NEW\\SUB\\")}});
    made.complete = {{"SMALL.TXT", "sm"},          {"TEN.DAT", stringOf(ten)},
                     {"ELEVEN.DAT", stringOf(eleven)}, {"NEW/SUB/DEEP.TXT", stringOf(deep)},
                     {"BIG.BIN", stringOf(big)},   {"EMPTY.DAT", ""}};
    return made;
  }();
  return f;
}

const char kOldContent[] = "the file that was there before";
const char kKeptContent[] = "a file the archive does not hold";

struct Sweep {
  const char* label;
  FaultKind kind;
  int code;
  bool shortWrite;
  int exitCode;         // what the run ends with once the fault has struck
  const char* message;  // what the console must hold then; nullptr for none
  int lost;             // members without their file when the run goes on to
                        // the end; -1: 0, or 1 with "Could not open "
};

// Each kind of fault and what the program makes of it.
const Sweep kSweeps[] = {
    {"read error", FaultKind::Read, dos::kReadFault, false, 7, "Disk read error\r\n", 0},
    {"write error", FaultKind::Write, dos::kGeneralFailure, false, 7, "Disk Error\r\n", 0},
    {"disk full", FaultKind::Write, dos::kWriteFault, true, 7, "Disk full or write error\r\n", 0},
    {"create refused", FaultKind::Create, dos::kAccessDenied, false, 0, "Could not open ", 1},
    {"create failed", FaultKind::Create, dos::kInvalidDrive, false, 7, "Invalid drive\r\n", 0},
    // A directory that cannot be made costs the member that needed it.
    {"make directory", FaultKind::MakeDirectory, dos::kAccessDenied, false, 0, nullptr, -1},
    {"set date", FaultKind::SetDateTime, dos::kAccessDenied, false, 0, nullptr, 0},
    // A finished file that may not take its target's place (another program
    // holds the target open) is passed over as at the create; one that fails
    // otherwise is a disk error. Neither is a member that finished.
    {"put in place refused", FaultKind::Finish, dos::kAccessDenied, false, 0, "Could not open ", 1},
    {"put in place failed", FaultKind::Finish, dos::kGeneralFailure, false, 7, "Disk Error\r\n", 0},
};

std::size_t count(const std::string& text, const std::string& what, std::size_t from = 0) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

enum class Point { PastTheEnd, Struck, Unnoticed };

// One run with the fault planned, its output files written without a name
// until complete when `unnamed`, under a temporary name otherwise.
// PastTheEnd when it never struck (N lies past the last call of its kind);
// Unnoticed when it struck a full disk on a write of nothing, which stores
// all it was asked to.
Point runOnePoint(const Sweep& sweep, std::uint32_t n, bool unnamed) {
  const Fixture& f = fixture();
  TempDir dir;
  writeArchiveFile(dir / "a.exe", f.archive);
  ::mkdir((dir / "out").c_str(), 0777);
  writeFile(dir / "out/TEN.DAT", kOldContent);
  writeFile(dir / "out/KEEP.TXT", kKeptContent);
  writeFile(dir / "beside.txt", kKeptContent);
  const InProcessResult r =
      runInProcess(dir / "a.exe", {"/W", "/P", "/N", dir / "out"}, "", [&](FaultInjectingPlatform& p) {
        p.failNth(sweep.kind, n, sweep.code, sweep.shortWrite);
      }, unnamed);
  if (!r.faultStruck) {
    // Past the last call: the run is the undisturbed one.
    EXPECT_EQ(r.exitCode, 0) << sweep.label << " " << n << "\n" << r.console;
    return Point::PastTheEnd;
  }
  const std::string where = std::string(sweep.label) + ", call " + std::to_string(n) +
                            (unnamed ? "" : ", named temporary files") + "\n" + r.console;

  // The driver ends every member with a flush that may have nothing to
  // write; a full disk does not show there, and nothing may be lost.
  const bool unnoticed = sweep.shortWrite && r.exitCode == 0;
  if (unnoticed) {
    EXPECT_EQ(r.console.find(sweep.message), std::string::npos) << where;
    EXPECT_EQ(listTree(dir / "out").size(), f.complete.size() + 1) << where;
  } else {
    EXPECT_EQ(r.exitCode, sweep.exitCode) << where;
  }
  if (sweep.message && !unnoticed) {
    const std::size_t at = r.console.find(sweep.message);
    EXPECT_NE(at, std::string::npos) << where;
    // A hard failure ends the run after the member it struck; one that
    // struck before the members (the walk, the archive's notes) still lets
    // the first member be handled.
    if (sweep.exitCode == 7 && at != std::string::npos) {
      EXPECT_LE(count(r.console, "Expanding ", at), 1u) << where;
    }
  }

  // Nothing outside the destination, and the file beside it intact.
  EXPECT_EQ(readFile(dir / "beside.txt"), kKeptContent) << where;
  const std::map<std::string, std::string> top = listTree(dir.path());
  for (const auto& [name, content] : top) {
    EXPECT_TRUE(name == "a.exe" || name == "beside.txt" || name.rfind("out/", 0) == 0) << name << "\n" << where;
  }

  // In the destination: no partial file, the unrelated file intact, and
  // every member's file either complete or absent (TEN.DAT: or as before).
  const std::map<std::string, std::string> out = listTree(dir / "out");
  for (const auto& [name, content] : out) {
    if (name == "KEEP.TXT") {
      EXPECT_EQ(content, kKeptContent) << where;
      continue;
    }
    // A stored path whose record could not be read leaves the member in
    // the destination itself.
    const bool pathLost = name == "DEEP.TXT" && sweep.kind == FaultKind::Read;
    const auto expected = f.complete.find(pathLost ? "NEW/SUB/DEEP.TXT" : name);
    if (expected == f.complete.end()) {
      ADD_FAILURE() << "unexpected file " << name << "\n" << where;
      continue;
    }
    if (name == "TEN.DAT" && content == kOldContent) continue;
    EXPECT_EQ(content.size(), expected->second.size()) << name << "\n" << where;
    EXPECT_TRUE(content == expected->second) << name << " is not complete\n" << where;
    // The date is set on every file, except where setting it was the fault.
    if (sweep.kind != FaultKind::SetDateTime) {
      EXPECT_EQ(modificationTime(dir / ("out/" + name)), tool::fromDosDateTime({kDate, kTime})) << name << "\n" << where;
    }
  }
  EXPECT_EQ(out.count("KEEP.TXT"), 1u) << where;

  // Every member that the console reports finished is there: its line,
  // from its name to the end, ends in "Finished. ".
  for (const auto& [name, content] : f.complete) {
    std::string shown = name;
    for (char& c : shown) c = c == '/' ? '\\' : c;
    const std::size_t at = r.console.find("\\" + shown + " ");
    if (at == std::string::npos) continue;
    const std::size_t end = r.console.find("\r\n", at);
    const std::string line = r.console.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.size() >= 10 && line.compare(line.size() - 10, 10, "Finished. ") == 0) {
      EXPECT_TRUE(out.count(name) == 1 && out.at(name) == content) << name << " reported finished but missing\n"
                                                                    << where;
    }
  }
  // Faults that the run goes on after cost at most the member they struck.
  if (sweep.exitCode == 0 || unnoticed) {
    int missing = 0;
    for (const auto& [name, content] : f.complete) missing += out.count(name) == 0 || out.at(name) != content;
    if (unnoticed) {
      EXPECT_EQ(missing, 0) << where;
    } else if (sweep.lost >= 0) {
      EXPECT_EQ(missing, sweep.lost) << where;
    } else {
      EXPECT_EQ(missing, r.console.find("Could not open ") != std::string::npos ? 1 : 0) << where;
    }
  }
  return unnoticed ? Point::Unnoticed : Point::Struck;
}

TEST(FaultInjection, UndisturbedRunExpandsEverything) {
  const Fixture& f = fixture();
  TempDir dir;
  writeArchiveFile(dir / "a.exe", f.archive);
  const InProcessResult r = runInProcess(dir / "a.exe", {"/P", "/N", dir / "out"});
  EXPECT_EQ(r.exitCode, 0) << r.console;
  EXPECT_EQ(listTree(dir / "out"), f.complete);
  EXPECT_NE(r.console.find("Archive note.\r\n"), std::string::npos);
}

TEST(FaultInjection, EveryCallOfEveryKindFailingInTurn) {
  std::size_t total = 0;
  for (bool unnamed : {true, false}) {
    for (const Sweep& sweep : kSweeps) {
      std::uint32_t points = 0, unnoticed = 0;
      for (std::uint32_t n = 1; n < 10000; ++n) {
        const Point point = runOnePoint(sweep, n, unnamed);
        if (point == Point::PastTheEnd) break;
        ++points;
        unnoticed += point == Point::Unnoticed;
      }
      // Each kind is reached more than once by this archive, and a write of
      // nothing happens at most once per member.
      EXPECT_GE(points, 2u) << sweep.label;
      EXPECT_LE(unnoticed, fixture().complete.size()) << sweep.label;
      std::printf("[ fault    ] %-15s %u points", sweep.label, points);
      if (unnoticed) std::printf(", %u of them a full disk on a write of nothing", unnoticed);
      std::printf("%s\n", unnamed ? "" : " (named temporary files)");
      total += points;
    }
  }
  std::printf("[ fault    ] %zu points in all\n", total);
  RecordProperty("points", static_cast<int>(total));
}

}  // namespace
}  // namespace sfx::test
