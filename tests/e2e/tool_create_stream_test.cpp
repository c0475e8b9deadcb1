// sfxtool create as a process: members packed on several threads give the
// file that one thread gives; the file is written as the members are packed,
// within its bounds of size and memory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "e2e/tool_helpers.h"

namespace sfx::test {
namespace {

// Files of every kind in "in": text, random bytes, runs, an empty file, one
// of 300 KB.
void makeInputs(const ToolWorkspace& w) {
  std::mt19937 rng(97);
  for (int k = 0; k < 60; ++k) {
    // The loop below makes sixty small files. k % 4 picks the kind of each, so every kind comes
    // fifteen times.
    std::string content;
    switch (k % 4) {
      // The bound is drawn anew on each pass, so a text ends at the first draw that is not above
      // its size. Where k is a multiple of 3 (0, 12, 24, 36, 48) the words end in CR LF, elsewhere
      // in a blank.
      case 0:
        while (content.size() < rng() % 30000) content += "word " + std::to_string(rng() % 300) + (k % 3 ? " " : "\r\n");
        break;
      case 1:
        for (std::size_t n = rng() % 5000; n > 0; --n) content.push_back(static_cast<char>(rng()));
        break;
      case 2:
        content.assign(rng() % 20000, static_cast<char>(0x90 + k));
        break;
      case 3:
        // k = 3, 11, 19 and so on stay empty; k = 7, 15, 23 and so on take the short text.
        if (k % 8 == 3) break;
        content = "a little text\r\n";
        break;
    }
    w.file("in/F" + std::to_string(k) + ".DAT", content);
  }
  std::string large;
  while (large.size() < 300000) large += "line " + std::to_string(rng() % 5000) + " of the largest file\n";
  w.file("in/sub/LARGE.TXT", large);
}

// The entries of folder `dir`, "." and ".." left out.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list. The names come in the order of readdir,
  // which is not a fixed one, so a caller that expects more than one name has to sort them.
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

TEST(ToolCreateStream, AnyNumberOfThreadsGivesTheFileOfOne) {
  ToolWorkspace w;
  makeInputs(w);
  // The same self name for all, so that the files may be the same.
  const ProcessResult one = w.tool({"create", "ONE.EXE", "in", "-r", "--name", "SETUP.EXE", "-j", "1"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const std::string expected = readFile(w / "ONE.EXE");
  // The last set is empty: without a thread option the tool's own choice has to give the same
  // bytes too.
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{"-j", "2"}, {"--jobs=3"}, {"-j8"}, {"--jobs", "64"}, {}}) {
    std::vector<std::string> args = {"create", "MANY.EXE", "in", "-r", "--name", "SETUP.EXE"};
    args.insert(args.end(), jobs.begin(), jobs.end());
    const ProcessResult r = w.tool(args);
    ASSERT_EQ(r.exitCode, 0) << shown(args) << "\n" << r.err;
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary files when they differ.
    EXPECT_TRUE(readFile(w / "MANY.EXE") == expected) << shown(args) << " gives another file";
  }
  // Each method on its own, too.
  for (const char* method : {"2", "10", "11"}) {
    ASSERT_EQ(w.tool({"create", "A.ARC", "in", "-r", "--bare", "--method", method, "-j", "1"}).exitCode, 0);
    ASSERT_EQ(w.tool({"create", "B.ARC", "in", "-r", "--bare", "--method", method, "-j", "5"}).exitCode, 0);
    EXPECT_TRUE(readFile(w / "A.ARC") == readFile(w / "B.ARC")) << "method " << method;
  }
  // Packing hard, too; the members then take no more room.
  ASSERT_EQ(w.tool({"create", "C.ARC", "in", "-r", "--bare", "--best", "-j", "1"}).exitCode, 0);
  ASSERT_EQ(w.tool({"create", "D.ARC", "in", "-r", "--bare", "--best", "-j", "4"}).exitCode, 0);
  EXPECT_TRUE(readFile(w / "C.ARC") == readFile(w / "D.ARC")) << "--best";
  ASSERT_EQ(w.tool({"create", "E.ARC", "in", "-r", "--bare", "-j", "4"}).exitCode, 0);
  EXPECT_LE(readFile(w / "C.ARC").size(), readFile(w / "E.ARC").size());
  for (const char* file : {"MANY.EXE", "C.ARC"}) {
    const ProcessResult t = w.tool({"test", file});
    EXPECT_EQ(t.exitCode, 0) << file << "\n" << t.out << t.err;
  }
}

TEST(ToolCreateStream, AThreadCountOutsideOneTo1024IsRefused) {
  ToolWorkspace w;
  w.file("in/A.TXT", "a");
  // 0 and 1025 lie one step outside the range. The value is joined to --jobs with an equals sign,
  // so that -1 cannot be taken for an option of its own.
  for (const char* jobs : {"0", "1025", "two", "", "-1"}) {
    const ProcessResult r = w.tool({"create", "OUT.EXE", "in", "--jobs=" + std::string(jobs)});
    EXPECT_EQ(r.exitCode, 2) << jobs;
    EXPECT_NE(r.err.find("--jobs takes a number of threads from 1 to 1024, not " + std::string(jobs)),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fileExists(w / "OUT.EXE"));
  }
}

TEST(ToolCreateStream, AnArchiveThatCannotStayBelow4GiBIsRefusedBeforeAnythingIsWritten) {
  ToolWorkspace w;
  // 143 members of the largest size, sparse: 4.30 GB of data stored.
  constexpr long kSize = 30081023;
  for (int k = 0; k < 143; ++k) {
    const std::string path = w / ("in/M" + std::to_string(k) + ".BIN");
    w.file("in/M" + std::to_string(k) + ".BIN", "");
    // truncate lengthens the file without writing data: the hole reads as zeros and takes next to
    // no room where the file system keeps sparse files.
    ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
  }
  const ProcessResult r = w.tool({"create", "BIG.ARC", "in", "--bare", "--method", "2", "-q", "--dos"});
  EXPECT_EQ(r.exitCode, 2);
  const std::uint64_t least = 143ull * (29 + kSize) + 4;
  EXPECT_EQ(r.err, "sfxtool: cannot create BIG.ARC: 143 members of " + std::to_string(143ull * kSize) +
                       " bytes stored and the trailer (4 bytes) take at least " + std::to_string(least) +
                       " bytes, and the archive can hold at most 4294967295 (every position in it is a 32-bit "
                       "number); nothing written\n");
  // The workspace itself is listed, so a temporary file left under another name would fail this as
  // well as BIG.ARC would.
  EXPECT_EQ(entriesOf(w.path()), std::vector<std::string>{"in"}) << "something was written";
  // With our records, told with the least they take.
  const ProcessResult records = w.tool({"create", "BIG.ARC", "in", "--bare", "--method", "2", "-q"});
  EXPECT_EQ(records.exitCode, 2);
  EXPECT_EQ(records.err.rfind("sfxtool: cannot create BIG.ARC: 143 members of ", 0), 0u) << records.err;
  EXPECT_EQ(entriesOf(w.path()), std::vector<std::string>{"in"}) << "something was written";
  // In front of the program image the sizes are told with the image's.
  const ProcessResult e = w.tool({"create", "BIG.EXE", "in", "--method", "2", "-q"});
  EXPECT_EQ(e.exitCode, 2);
  EXPECT_EQ(e.err.rfind("sfxtool: cannot create BIG.EXE: the program image (", 0), 0u) << e.err;
  EXPECT_NE(e.err.find(" bytes), 143 members of "), std::string::npos) << e.err;
  EXPECT_EQ(entriesOf(w.path()), std::vector<std::string>{"in"}) << "something was written";
}

TEST(ToolCreateStream, JoinRefusesAnArchiveThatWouldPass4GiBBehindTheImage) {
  ToolWorkspace w;
  w.file("HUGE.ARC", "");
  // The archive alone, 4294966295 bytes, is within the limit; an image of more than 1000 bytes
  // takes the sum past it.
  ASSERT_EQ(::truncate((w / "HUGE.ARC").c_str(), 4294967295 - 1000), 0);
  const ProcessResult r = w.tool({"join", "HUGE.ARC", "OUT.EXE"});
  EXPECT_EQ(r.exitCode, 2);
  // The image's size is the tool's own (this system's program image).
  const std::string head = "sfxtool: cannot create OUT.EXE: the program image (";
  // This has to end the test when it fails: the number is read from behind this head, and with a
  // shorter message substr would throw.
  ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  const std::uint64_t image = std::stoull(r.err.substr(head.size()));
  EXPECT_EQ(r.err, head + std::to_string(image) + " bytes) and the archive (4294966295 bytes) take " +
                       std::to_string(image + 4294966295) +
                       " bytes, and the self-extracting file can hold at most 4294967295; nothing written\n");
  EXPECT_EQ(entriesOf(w.path()), std::vector<std::string>{"HUGE.ARC"});
}

TEST(ToolCreateStream, AFileThatTellsSizeZeroIsPackedWithWhatItHolds) {
  if (!fileExists("/proc/self/status")) GTEST_SKIP() << "no /proc";
  ToolWorkspace w;
  // /proc/self is the process that opens it, so sfxtool packs its own status. The kernel makes the
  // text up as it is read and states a size of 0, so the size cannot tell how much to read.
  const ProcessResult r = w.tool({"create", "PROC.ARC", "--bare", "/proc/self/status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ProcessResult t = w.tool({"extract", "PROC.ARC", "-d", "out", "-q"});
  ASSERT_EQ(t.exitCode, 0) << t.out << t.err;
  EXPECT_EQ(readFile(w / "out/status").rfind("Name:", 0), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Asked in an #if of its own: a compiler without __has_feature could not parse the call on the
// line that tests defined.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(ToolCreateStream, StoredMembersAreWrittenAsTheyAreReadNotHeld) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep freed memory";
  if (::access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time to measure memory";
  ToolWorkspace w;
  // 128 MB of input in 32 sparse files of 4 MB.
  for (int k = 0; k < 32; ++k) {
    const std::string name = "in/Z" + std::to_string(k) + ".BIN";
    w.file(name, "");
    ASSERT_EQ(::truncate((w / name).c_str(), 4 << 20), 0);
  }
  // -o sends the measurement to a file, so r.err keeps the tool's own messages; %M is the peak
  // resident memory in KB.
  const ProcessResult r = runProcess({"/usr/bin/time", "-f", "%M", "-o", w / "rss.txt", SFXTOOL_BIN, "create",
                                      "Z.ARC", "--bare", "in", "--method", "2", "-j", "1"},
                                     w.path(), "", true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  long peakKb = -1;
  if (std::FILE* f = std::fopen((w / "rss.txt").c_str(), "r")) {
    if (std::fscanf(f, "%ld", &peakKb) != 1) peakKb = -1;
    std::fclose(f);
  }
  // A peak of -1, for a measurement that could not be read, would pass the limit below. That limit
  // is 49152 KB against 131072 KB of input, so a tool that held all the members would fail it.
  ASSERT_GT(peakKb, 0);
  // One thread's members in flight take at most 32 MB, the rest of the tool
  // a few.
  EXPECT_LT(peakKb, 48 * 1024);
  std::printf("[ memory   ] 128 MB stored with -j 1: peak %ld KB\n", peakKb);
}

}  // namespace
}  // namespace sfx::test
