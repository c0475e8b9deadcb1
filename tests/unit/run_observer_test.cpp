// The run's observer and the run's parameters that the tool sets: the
// records of a member read ahead, and the members whose data is passed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "unit/in_process_run.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::TrailerSpec;
using tool::writeArchive;

TrailerSpec note(std::uint16_t member, const std::string& text) { return {kRecordNote, member, bytesOf(text)}; }
TrailerSpec path(std::uint16_t member, const std::string& text) { return {kRecordPath, member, bytesOf(text)}; }

// Writes down what it is told, one line a hook, in order.
struct Log final : RunObserver {
  std::vector<std::string> lines;
  void memberStarting(const RunState& run) override { lines.push_back(std::string("start ") + run.header.name); }
  void memberDone(const RunState&, MemberOutcome outcome) override {
    lines.push_back(outcome == MemberOutcome::Unread ? "unread" : outcome == MemberOutcome::Expanded ? "expanded" : "other");
  }
  void memberRecordsAhead(const RunState& run, const char* storedPath) override {
    lines.push_back("ahead " + std::to_string(run.memberIndex) + " " + (storedPath ? storedPath : "(none)"));
  }
  void noteStarting(const RunState& run) override { lines.push_back("note " + std::to_string(run.memberIndex)); }
  void storedPathRead(const RunState& run) override { lines.push_back(std::string("path ") + run.storedPath); }
};

// Reads no member's data but the second's.
struct SecondOnly final : MemberDataPolicy {
  int seen = 0;
  bool readsData(const RunState&) override { return ++seen == 2; }
};

struct Ran {
  std::string console;
  std::uint8_t exitCode;
  std::map<std::string, std::string> files;
};

// Runs over the archive file `file` into the folder `out`, with /W and /P.
Ran runOver(const std::string& file, const std::string& out, RunObserver* log, std::uint8_t recordsAhead,
            MemberDataPolicy* policy = nullptr) {
  std::FILE* console = std::tmpfile();
  PosixPlatformOptions options;
  options.consoleOut = ::fileno(console);
  options.consoleIn = -1;
  PosixPlatform platform(options);
  auto r = std::make_unique<RunState>(platform);
  std::strcpy(r->ownPath, file.c_str());
  std::strcpy(r->systemDestination, out.c_str());
  r->payloadOffset = kImageBytes;
  r->flagW = 1;
  r->flagP = 1;
  r->recordsAhead = recordsAhead;
  if (log) r->watchWith(*log);
  if (policy) r->readDataAs(*policy);
  run(*r);
  platform.flushConsole();
  Ran ran{readAll(console), r->exitCode.value, listTree(out)};
  std::fclose(console);
  return ran;
}

TEST(RunParameters, RecordsReadAheadTellThePathAndChangeNothingElse) {
  // Member 1: a note, a damaged head, its folder, another note, another
  // folder; member 2: a note alone; member 3: none.
  const std::vector<tool::MemberSpec> members = {storedMember("A.TXT", {'a'}), storedMember("B.TXT", {'b'}),
                                                 storedMember("C.TXT", {'c'})};
  std::vector<std::uint8_t> archive = writeArchive(
      members, {note(1, "one"), path(1, "SUB\\"), note(1, "two"), path(1, "LAST\\"), note(2, "b")});
  // Three bytes that are no head, in front of the first path.
  const std::size_t behindFirstNote = writeArchive(members, {note(1, "one")}).size() - 2;
  archive.insert(archive.begin() + static_cast<std::ptrdiff_t>(behindFirstNote), {0x11, 0x22, 0x33});
  TempDir dir;
  writeArchiveFile(dir / "a.exe", archive);

  Log plain;
  const Ran without = runOver(dir / "a.exe", dir / "plain", &plain, 0);
  Log ahead;
  const Ran with = runOver(dir / "a.exe", dir / "ahead", &ahead, 1);

  EXPECT_NE(without.console.find("Skipped 3 bytes."), std::string::npos) << without.console;
  EXPECT_EQ(with.console, without.console);
  EXPECT_EQ(with.exitCode, without.exitCode);
  EXPECT_EQ(with.files, without.files);
  EXPECT_EQ(with.files, (std::map<std::string, std::string>{{"LAST/A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}}));
  const std::vector<std::string> told = {"note 1", "path SUB\\", "note 1", "path LAST\\", "start A.TXT", "expanded",
                                         "note 2", "start B.TXT", "expanded", "start C.TXT", "expanded"};
  EXPECT_EQ(plain.lines, told);
  std::vector<std::string> toldAhead = told;
  toldAhead.insert(toldAhead.begin() + 6, "ahead 2 (none)");
  toldAhead.insert(toldAhead.begin(), "ahead 1 LAST\\");
  EXPECT_EQ(ahead.lines, toldAhead);
}

TEST(RunParameters, DataPassedOverIsUnreadAndTheRunGoesOn) {
  TempDir dir;
  writeArchiveFile(dir / "a.exe", writeArchive({storedMember("A.TXT", {'a'}), storedMember("B.TXT", {'b'}),
                                                storedMember("C.TXT", {'c'})}));
  Log log;
  SecondOnly policy;
  const Ran ran = runOver(dir / "a.exe", dir / "out", &log, 0, &policy);
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.files, (std::map<std::string, std::string>{{"B.TXT", "b"}}));
  // Passed over without a word.
  EXPECT_EQ(ran.console.find("A.TXT"), std::string::npos) << ran.console;
  EXPECT_EQ(log.lines, (std::vector<std::string>{"start A.TXT", "unread", "start B.TXT", "expanded", "start C.TXT",
                                                 "unread"}));
  // Unwatched and with its own policy, the record expands every member.
  EXPECT_EQ(runOver(dir / "a.exe", dir / "all", nullptr, 0).files.size(), 3u);
}

}  // namespace
}  // namespace sfx::test
