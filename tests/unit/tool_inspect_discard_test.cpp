// The program's whole run over the discarding platform, in-process: every
// member is decoded and checked, and nothing reaches the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "control/run.h"
#include "platform/posix_platform.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/inspect/check.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/run_target.h"

namespace sfx::tool {
namespace {

using test::TempDir;

TEST(ToolInspectDiscard, RunChecksEveryMemberAndWritesNothing) {
  TempDir dir;
  std::vector<std::uint8_t> big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
  MemberSpec bad = storedMember("BAD.TXT", test::bytesOf("damaged"));
  bad.crc ^= 1;
  MemberSpec odd = storedMember("ODD.BIN", test::bytesOf("?"));
  odd.method = 7;
  test::writeFile(dir / "a.arc", test::stringOf(writeArchive(
                                     {storedMember("BIG.BIN", big), bad, odd, storedMember("..", {'x'}),
                                      storedMember("LAST.TXT", test::bytesOf("last"))},
                                     {{1, 0, test::bytesOf("A note that would ask.")}})));
  ::mkdir((dir / "dest").c_str(), 0777);
  // A file in the way, which must be neither asked about nor touched.
  test::writeFile(dir / "dest/LAST.TXT", "old");

  PosixPlatformOptions options;
  options.consoleOut = -1;
  options.consoleIn = -1;
  PosixPlatform real(options);
  DiscardingPlatform discarding(real);
  auto state = std::make_unique<RunState>(discarding);
  pointRunAt(*state, dir / "a.arc", LocatedArchive{ArchiveKind::Bare, 0, 0, ""});
  const std::string destination = destinationFor(dir / "dest");
  std::memcpy(state->destination, destination.c_str(), destination.size() + 1);
  state->flagW = 1;
  state->flagN = 1;
  MemberChecker checker(0);
  state->watchWith(checker);
  run(*state);

  const MemberOutcome expected[] = {MemberOutcome::Expanded, MemberOutcome::Damaged, MemberOutcome::Unsupported,
                                    MemberOutcome::NotCreated, MemberOutcome::Expanded};
  ASSERT_EQ(checker.members().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(checker.members()[i].outcome, expected[i]) << i;
    EXPECT_EQ(checker.members()[i].skippedBytes, 0u) << i;
  }
  EXPECT_EQ(outcomeText(checker.members()[2]), "unsupported method 7");
  EXPECT_EQ(state->exitCode.value, ExitCode::kDamaged);
  EXPECT_EQ(endProblem(*state, checker), "");
  // Three members reached the output. Stored data is written chunk by chunk
  // before its CRC is known, so the damaged member's bytes count too.
  EXPECT_EQ(discarding.outputsCreated(), 3u);
  EXPECT_EQ(discarding.bytesDiscarded(), big.size() + 7 + 4);
  EXPECT_EQ(test::listTree(dir / "dest"), (std::map<std::string, std::string>{{"LAST.TXT", "old"}}));
  EXPECT_EQ(test::listTree(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace sfx::tool
