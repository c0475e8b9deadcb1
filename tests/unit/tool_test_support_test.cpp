// The process runner and file helpers that every end-to-end suite relies on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>

#include "archive/stub_fields.h"
#include "support/test_support.h"
#include "tool/image/stub_record.h"

namespace sfx::test {
namespace {

TEST(RunProcess, CapturesOutputErrorAndExitCode) {
  TempDir dir;
  // Code and texts all differ, so swapped streams or a lost exit code show up.
  const ProcessResult r = runProcess({"/bin/sh", "-c", "printf out; printf err >&2; exit 3"}, dir.path());
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
}

TEST(RunProcess, RunsInTheFolderGiven) {
  TempDir dir;
  writeFile(dir / "here.txt", "x");
  const ProcessResult r = runProcess({"/bin/sh", "-c", "ls"}, dir.path());
  // The exact listing also shows that the runner leaves no files of its own in the folder.
  EXPECT_EQ(r.out, "here.txt\n");
}

TEST(RunProcess, FeedsInputThenEnd) {
  TempDir dir;
  // Larger than a pipe's buffer, so writing and reading must interleave.
  const std::string big(300000, 'q');
  // cat writes back while it still reads. If all input were written first, both pipes would fill
  // and each side would wait for the other. cat also ends only at the end of its input, so a
  // return at all shows that stdin was closed.
  const ProcessResult r = runProcess({"/bin/cat"}, dir.path(), big);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, big);
}

TEST(RunProcess, ClosedStdinIsAtItsEnd) {
  TempDir dir;
  // The final true makes read fail at once, although input text is given too.
  const ProcessResult r = runProcess({"/bin/sh", "-c", "if read x; then echo got; else echo eof; fi"}, dir.path(),
                                     "ignored\n", true);
  EXPECT_EQ(r.out, "eof\n");
}

TEST(RunProcess, ProgramThatStopsReadingDoesNotHang) {
  TempDir dir;
  // The child leaves 1 MiB unread, more than a pipe usually holds. Writing to a pipe without a
  // reader raises SIGPIPE or fails with EPIPE; neither may end the runner or replace the child's
  // exit code.
  const ProcessResult r = runProcess({"/bin/sh", "-c", "exit 0"}, dir.path(), std::string(1 << 20, 'x'));
  EXPECT_EQ(r.exitCode, 0);
}

TEST(RunProcess, SignalGivesOneHundredTwentyEightPlusIt) {
  TempDir dir;
  // $$ is the shell's own process id, so the shell kills itself and the result is 137.
  EXPECT_EQ(runProcess({"/bin/sh", "-c", "kill -9 $$"}, dir.path()).exitCode, 128 + 9);
  // A program that cannot be started is reported as 127, as shells do, and not by an exception.
  EXPECT_EQ(runProcess({dir / "no-such-program"}, dir.path()).exitCode, 127);
}

TEST(Files, TreeListsNestedFilesWithContent) {
  TempDir dir;
  ::mkdir((dir / "SUB").c_str(), 0755);
  ::mkdir((dir / "EMPTY").c_str(), 0755);
  writeFile(dir / "A.TXT", "a");
  writeFile(dir / "SUB/B.TXT", std::string("b\0b", 3));
  // Keys are paths relative to the root. EMPTY is absent because only files are listed, and the
  // three-byte content shows that a NUL does not cut it short.
  const std::map<std::string, std::string> want = {{"A.TXT", "a"}, {"SUB/B.TXT", std::string("b\0b", 3)}};
  EXPECT_EQ(listTree(dir.path()), want);
}

TEST(Files, ReadWriteExistsAndTime) {
  TempDir dir;
  EXPECT_FALSE(fileExists(dir / "F"));
  EXPECT_THROW(readFile(dir / "F"), std::runtime_error);
  writeFile(dir / "F", "one");
  // The shorter second text must replace the first; appending would give "one2", and writing
  // without truncating "2ne".
  writeFile(dir / "F", "2");
  EXPECT_TRUE(fileExists(dir / "F"));
  EXPECT_EQ(readFile(dir / "F"), "2");
  // The access time comes first in utimbuf and the modification time second; they differ so that
  // returning the wrong one fails.
  utimbuf times{1000000000, 1234567890};
  ASSERT_EQ(::utime((dir / "F").c_str(), &times), 0);
  EXPECT_EQ(modificationTime(dir / "F"), 1234567890);
  EXPECT_EQ(stringOf(bytesOf(std::string("\0\xFF", 2))), std::string("\0\xFF", 2));
}

TEST(Files, TempDirRemovesEvenReadOnlyContent) {
  std::string path;
  {
    // The inner block runs the destructor before the check, which is why the path is copied out.
    TempDir dir;
    path = dir.path();
    ::mkdir((dir / "RO").c_str(), 0755);
    // The file must be written before the folder loses its write permission. Deleting it needs
    // that permission on the folder, so for an ordinary user the destructor has to give it back
    // first.
    writeFile(dir / "RO/F", "x");
    ::chmod((dir / "RO").c_str(), 0555);
  }
  EXPECT_FALSE(fileExists(path));
}

TEST(Files, WriteSelfExtractorJoinsTheRealImage) {
  const std::string image = readFile(SFX_BIN);
  const std::string signature(reinterpret_cast<const char*>(kStubSignature), sizeof kStubSignature);
  if (image.find(signature) == std::string::npos) GTEST_SKIP() << "this build's sfx image carries no stub record yet";
  TempDir dir;
  const std::vector<std::uint8_t> archive = {0x1A, 0x00, 0xFE, 0x00};
  EXPECT_EQ(writeSelfExtractor(dir / "s.exe", archive, "S.EXE"), dir / "s.exe");
  const std::string file = readFile(dir / "s.exe");
  // Nothing may be put between image and archive, since the payload offset is checked against the
  // image's size below.
  ASSERT_EQ(file.size(), image.size() + archive.size());
  EXPECT_EQ(file.substr(image.size()), stringOf(archive));
  const StubFields fields = tool::readStubFields(bytesOf(file));
  EXPECT_EQ(fields.payloadOffset, image.size());
  EXPECT_STREQ(fields.selfName, "S.EXE");
  struct stat st;
  // Masking with 07777 drops the file type and keeps the permission and set-id bits; the result
  // must be exactly 0755, so that the file can be run.
  ASSERT_EQ(::stat((dir / "s.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

}  // namespace
}  // namespace sfx::test
