// The whole run in-process, with faults injected into the platform layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "unit/in_process_run.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return v;
}

TEST(RunFaults, WriteFailingHalfWayKeepsTheOldFile) {
  TempDir dir;
  writeArchiveFile(dir / "a.exe", writeArchive({storedMember("BIG.BIN", pattern(200000)),
                                                storedMember("NEXT.TXT", {'n'})}));
  ::mkdir((dir / "out").c_str(), 0777);
  writeFile(dir / "out/BIG.BIN", "old contents");
  InProcessResult r = runInProcess(dir / "a.exe", {"/W", dir / "out"}, "", [](FaultInjectingPlatform& p) {
    p.failNth(FaultKind::Write, 2, dos::kWriteFault, true);
  });
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_NE(r.console.find("Disk full or write error\r\n"), std::string::npos);
  // The run ends after the member with the error.
  EXPECT_EQ(r.console.find("NEXT.TXT"), std::string::npos);
  EXPECT_EQ(readFile(dir / "out/BIG.BIN"), "old contents");
  EXPECT_EQ(listTree(dir / "out").size(), 1u);
}

TEST(RunFaults, FailedReadOfPackedData) {
  TempDir dir;
  writeArchiveFile(dir / "a.exe", writeArchive({storedMember("A.BIN", pattern(1000))}));
  // Reads: the walk's header, its end marker, the trailer head, then the
  // run's header and the packed data.
  InProcessResult r = runInProcess(dir / "a.exe", {dir / "out"}, "", [](FaultInjectingPlatform& p) {
    p.failNth(FaultKind::Read, 5, dos::kReadFault);
  });
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_NE(r.console.find("Disk read error\r\n"), std::string::npos);
  EXPECT_EQ(listTree(dir / "out").size(), 0u);
}

TEST(RunFaults, OwnFileThatCannotBeOpenedIsNoSuccess) {
  TempDir dir;
  InProcessResult r = runInProcess(dir / "missing.exe", {dir / "out"});
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.console, "Could not open " + (dir / "missing.exe") + "\r\n");
}

TEST(RunFaults, CommandLineTooLongExpandsNothing) {
  TempDir dir;
  writeArchiveFile(dir / "a.exe", writeArchive({storedMember("A.TXT", {'a'})}));
  const std::string word(kCommandTailBytes, 'd');
  InProcessResult r = runInProcess(dir / "a.exe", {"/W", word});
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.console, "Command line too long.\r\n");
  EXPECT_EQ(listTree(dir.path()).size(), 1u);
}

TEST(RunFaults, CreateFailures) {
  struct Case {
    int code;
    const char* message;
    int exitCode;
  };
  const Case cases[] = {{dos::kAccessDenied, "Could not open ", 0},
                        {dos::kTooManyOpenFiles, "Could not open ", 0},
                        {dos::kWriteFault, "Disk full or write error", 7},
                        {dos::kInvalidDrive, "Invalid drive", 7},
                        {dos::kGeneralFailure, "Disk Error", 7}};
  for (const Case& c : cases) {
    TempDir dir;
    writeArchiveFile(dir / "a.exe", writeArchive({storedMember("A.TXT", {'a'}), storedMember("B.TXT", {'b'})}));
    InProcessResult r = runInProcess(dir / "a.exe", {dir / "out"}, "", [&](FaultInjectingPlatform& p) {
      p.failNth(FaultKind::Create, 1, c.code);
    });
    EXPECT_EQ(r.exitCode, c.exitCode) << c.code;
    EXPECT_EQ(r.console.rfind(c.message, 0), 0u) << r.console;
    // A soft failure passes over the member; a hard one ends the run.
    EXPECT_EQ(fileExists(dir / "out/B.TXT"), c.exitCode == 0) << c.code;
    EXPECT_FALSE(fileExists(dir / "out/A.TXT"));
  }
}

TEST(RunFaults, FinishedIsPrintedOnlyOnceTheFileIsInPlace) {
  // A target that may not be replaced when the file is complete (another
  // program holds it open) passes the member over, as at the create; any
  // other failure there ends the run.
  struct Case {
    int code;
    const char* message;
    int exitCode;
  };
  const Case cases[] = {{dos::kAccessDenied, "Could not open ", 0}, {dos::kGeneralFailure, "Disk Error", 7}};
  for (const Case& c : cases) {
    TempDir dir;
    writeArchiveFile(dir / "a.exe", writeArchive({storedMember("A.TXT", {'a'}), storedMember("B.TXT", {'b'})}));
    ::mkdir((dir / "out").c_str(), 0777);
    writeFile(dir / "out/A.TXT", "before");
    InProcessResult r = runInProcess(dir / "a.exe", {"/W", dir / "out"}, "", [&](FaultInjectingPlatform& p) {
      p.failNth(FaultKind::Finish, 1, c.code);
    });
    EXPECT_EQ(r.exitCode, c.exitCode) << c.code;
    // The error stands where the cursor stood, on the first cell of the bar.
    const std::string bar = std::string(" ") + std::string(10, '\xB0') + std::string(10, '\b') +
                            std::string(10, '\xDB') + std::string(10, '\b');
    EXPECT_EQ(r.console.rfind("Expanding ", 0), 0u) << r.console;
    const std::string rest = r.console.substr(r.console.find("\\A.TXT "));
    const std::string line = rest.substr(0, rest.find("\r\n") + 2);
    EXPECT_EQ(line.rfind("\\A.TXT" + bar + c.message, 0), 0u) << r.console;
    // Passed over, the member is named as a file that could not be opened.
    const std::string after = c.exitCode == 0 ? "\\out\\A.TXT\r\n" : "\\A.TXT" + bar + "Disk Error\r\n";
    EXPECT_EQ(line.substr(line.size() - after.size()), after) << r.console;
    std::map<std::string, std::string> expected{{"A.TXT", "before"}};
    if (c.exitCode == 0) expected["B.TXT"] = "b";
    EXPECT_EQ(listTree(dir / "out"), expected) << c.code;
  }
}

// Records each member's outcome.
struct OutcomeLog final : RunObserver {
  std::vector<MemberOutcome> outcomes;
  void memberDone(const RunState&, MemberOutcome outcome) override { outcomes.push_back(outcome); }
};

TEST(RunFaults, AMemberKeepsItsOwnOutcomeAfterAnEarlierError) {
  // A read error in the walk to the trailer sets the exit code to 7, and the
  // first member is still handled: its CRC mismatch is damage, not an error.
  TempDir dir;
  tool::MemberSpec bad = storedMember("BAD.TXT", {'x', 'y'});
  bad.crc ^= 0x5555;
  writeArchiveFile(dir / "a.exe", writeArchive({bad}));
  PosixPlatformOptions options;
  options.consoleOut = -1;
  options.consoleIn = -1;
  PosixPlatform platform(options);
  FaultInjectingPlatform faulty(platform);
  // Reads: the walk's header, then the end marker, which fails.
  faulty.failNth(FaultKind::Read, 2, dos::kReadFault);
  RunState r(faulty);
  const std::string own = dir / "a.exe";
  std::strcpy(r.ownPath, own.c_str());
  const std::string out = dir / "out";
  std::strcpy(r.systemDestination, out.c_str());
  r.payloadOffset = kImageBytes;
  OutcomeLog log;
  r.watchWith(log);
  run(r);
  ASSERT_TRUE(faulty.struck());
  EXPECT_EQ(r.exitCode.value, 7);
  EXPECT_EQ(log.outcomes, std::vector<MemberOutcome>{MemberOutcome::Damaged});
}

TEST(RunFaults, EveryFailingCallLosesNothing) {
  // A run over a mixed archive, with the Nth call of each kind failing in
  // turn: the exit code is one the program gives, no partial file is left,
  // a file that existed before is intact, and every file that was expanded
  // is complete.
  const std::vector<std::uint8_t> big = pattern(150000);
  const std::vector<std::uint8_t> archive =
      writeArchive({storedMember("SMALL.TXT", {'s', 'm'}), storedMember("BIG.BIN", big),
                    storedMember("EMPTY.DAT", {}), storedMember("LAST.TXT", {'l'})});
  const std::map<std::string, std::string> complete = {
      {"SMALL.TXT", "sm"}, {"BIG.BIN", stringOf(big)}, {"EMPTY.DAT", ""}, {"LAST.TXT", "l"}};
  int points = 0;
  for (FaultKind kind :
       {FaultKind::Read, FaultKind::Write, FaultKind::Create, FaultKind::SetDateTime, FaultKind::Finish}) {
    for (std::uint32_t n = 1;; ++n) {
      TempDir dir;
      writeArchiveFile(dir / "a.exe", archive);
      ::mkdir((dir / "out").c_str(), 0777);
      writeFile(dir / "out/BIG.BIN", "before");
      InProcessResult r = runInProcess(dir / "a.exe", {"/W", dir / "out"}, "", [&](FaultInjectingPlatform& p) {
        p.failNth(kind, n, kind == FaultKind::Write ? dos::kWriteFault : dos::kReadFault,
                  kind == FaultKind::Write && n % 2 == 0);
      });
      if (!r.faultStruck) break;  // past the last call of this kind
      ++points;
      EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 7) << r.exitCode;
      for (const auto& [name, content] : listTree(dir / "out")) {
        ASSERT_EQ(name.find(".partial"), std::string::npos) << name;
        if (name == "BIG.BIN" && content == "before") continue;
        EXPECT_EQ(content, complete.at(name)) << name << " kind " << static_cast<int>(kind) << " n " << n;
      }
    }
  }
  EXPECT_GT(points, 10);
}

}  // namespace
}  // namespace sfx::test
