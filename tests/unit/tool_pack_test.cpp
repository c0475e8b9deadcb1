// Packing members for create: one member from its file, the members of a
// set on worker threads in their order, and the whole file with its bounds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "control/crc16.h"
#include "platform/host_files.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/create/inputs.h"
#include "tool/create/member_packer.h"
#include "tool/create/pack_pipeline.h"
#include "tool/create/packer.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"
#include "tool/errors.h"

namespace sfx::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Files of every kind of content, in `dir`: small and large, text, random,
// runs, empty. Returns them as sources.
std::vector<MemberSource> makeFiles(const test::TempDir& dir, std::size_t count) {
  // A fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 rng(41);
  std::vector<MemberSource> sources;
  for (std::size_t k = 0; k < count; ++k) {
    std::string content;
    // The kinds of content take turns by index: 5 files hold one of each, 15 hold three of each,
    // and files 3, 8, 13 and so on are empty.
    switch (k % 5) {
      case 0:
        // n is drawn once, before the loop. Whole lines are added until n is reached, so the text
        // can end a little past it.
        for (std::size_t n = rng() % 20000; content.size() < n;) content += "line " + std::to_string(rng() % 97) + "\n";
        break;
      case 1:
        for (std::size_t n = rng() % 3000; n > 0; --n) content.push_back(static_cast<char>(rng()));
        break;
      case 2:
        content.assign(rng() % 50000, static_cast<char>(rng()));
        break;
      case 3:
        break;
      case 4:
        content = "short";
        break;
    }
    const std::string name = "F" + std::to_string(k) + ".DAT";
    test::writeFile(dir / name, content);
    // The size told is taken from the finished content, not from the drawn length, so it agrees
    // with the file on disk. Tests that sum the sizes rely on this.
    sources.push_back({dir / name, name, content.size()});
  }
  return sources;
}

// The members of `sources` packed one after another by one packer.
std::vector<MemberSpec> packedOneByOne(const std::vector<MemberSource>& sources, MethodChoice choice) {
  // One packer serves the whole list, so anything it carried over from one member to the next
  // would show up where the results are held against freshly encoded data.
  MemberPacker packer;
  std::vector<MemberSpec> members;
  for (const MemberSource& s : sources) members.push_back(packer.pack(s, choice));
  return members;
}

void expectSameMembers(const std::vector<MemberSpec>& a, const std::vector<MemberSpec>& b, const std::string& what) {
  // The fatal check leaves this helper when the counts differ, which keeps the loop below from
  // indexing past the end of b. The calling test still goes on.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name) << what << ", member " << i;
    EXPECT_EQ(a[i].method, b[i].method) << what << ", member " << i;
    EXPECT_EQ(a[i].packed, b[i].packed) << what << ", member " << i;
    EXPECT_EQ(a[i].crc, b[i].crc) << what << ", member " << i;
    EXPECT_EQ(a[i].unpackedSize, b[i].unpackedSize) << what << ", member " << i;
  }
}

TEST(MemberPacker, AutoTakesTheSmallestMethodAndOnEqualSizesStoredThenMethod10) {
  test::TempDir dir;
  const std::vector<MemberSource> sources = makeFiles(dir, 15);
  const std::vector<MemberSpec> members = packedOneByOne(sources, MethodChoice::Auto);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Bytes data = test::bytesOf(test::readFile(sources[i].path));
    const Bytes ten = encodeMethod10(data.data(), data.size());
    const Bytes eleven = encodeMethod11(data.data(), data.size());
    // The expected choice starts at stored, and a method replaces it only when strictly smaller.
    // With 5 bytes stored and 5 from both methods, stored stays; with 100 stored and 60 from both,
    // method 10 stays. An empty file can't be beaten, so it is stored.
    std::uint8_t best = 2;
    std::size_t bestSize = data.size();
    if (ten.size() < bestSize) {
      best = 10;
      bestSize = ten.size();
    }
    if (eleven.size() < bestSize) best = 11;
    EXPECT_EQ(members[i].method, best) << sources[i].path;
    EXPECT_EQ(members[i].packed, best == 2 ? data : best == 10 ? ten : eleven) << sources[i].path;
    EXPECT_EQ(members[i].crc, crc16Update(0, data.size(), data.data()));
    EXPECT_EQ(members[i].unpackedSize, data.size());
    EXPECT_EQ(members[i].name, sources[i].memberName);
  }
}

TEST(MemberPacker, AutoStoresDataPackedAlreadyWithoutTheTrialsUnlessSomeOfItPacks) {
  // Bytes all but evenly spread: stored at once under auto, as the trials
  // would have decided. The same spread with short repeats within method
  // 11's window in its first block, or with one block of text in it, goes
  // through the trials, and method 11 wins; asked for, method 11 is taken
  // either way.
  test::TempDir dir;
  std::mt19937 rng(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string repeats = noise;
  for (std::size_t i = 1024; i < repeats.size(); ++i) {
    // The first 128 bytes of each 1024 are copied from 512 bytes back: 1024 to 1151 repeat 512 to
    // 639. The bytes copied from are never overwritten themselves, so they stay noise. Starting at
    // 1024 keeps i - 512 from going below zero.
    if (i % 1024 < 128) repeats[i] = repeats[i - 512];
  }
  std::string text = noise;
  // The text fills 65536 bytes behind a first stretch of pure noise of the same length, so looking
  // at the start of the file alone would not find it. The literal has 13 characters, and i % 13
  // never reaches its closing NUL.
  for (std::size_t i = 65536; i < 131072; ++i) text[i] = "line of text\n"[i % 13];
  const std::vector<std::pair<std::string, std::string>> files = {
      {"NOISE.BIN", noise}, {"REPEATS.BIN", repeats}, {"TEXT.BIN", text}};
  std::vector<MemberSource> sources;
  for (const auto& [name, content] : files) {
    test::writeFile(dir / name, content);
    sources.push_back({dir / name, name, content.size()});
  }
  const std::vector<MemberSpec> members = packedOneByOne(sources, MethodChoice::Auto);
  const Bytes data = test::bytesOf(noise);
  // Neither method makes the noise smaller, so storing it without the trials gives the result the
  // trials would have given.
  EXPECT_GE(encodeMethod11(data.data(), data.size()).size(), data.size());
  EXPECT_GE(encodeMethod10(data.data(), data.size()).size(), data.size());
  EXPECT_EQ(members[0].method, 2);
  EXPECT_EQ(members[0].packed, data);
  for (std::size_t i = 1; i < files.size(); ++i) {
    const Bytes content = test::bytesOf(files[i].second);
    EXPECT_EQ(members[i].method, 11) << files[i].first;
    EXPECT_EQ(members[i].packed, encodeMethod11(content.data(), content.size())) << files[i].first;
  }
  EXPECT_EQ(packedOneByOne(sources, MethodChoice::Method11)[0].method, 11);
}

TEST(MemberPacker, AMethodAskedForIsTakenWhateverItGives) {
  test::TempDir dir;
  const std::vector<MemberSource> sources = makeFiles(dir, 5);
  // The five files include an empty one and a short one, where a method has little or nothing to
  // gain; it must be used there all the same.
  for (const auto& [choice, method] : {std::pair{MethodChoice::Stored, 2}, std::pair{MethodChoice::Method10, 10},
                                       std::pair{MethodChoice::Method11, 11}}) {
    for (const MemberSpec& m : packedOneByOne(sources, choice)) EXPECT_EQ(m.method, method) << m.name;
  }
}

TEST(MemberPacker, AFileThatHoldsMoreThanAMemberIsRefusedWhateverSizeItTold) {
  test::TempDir dir;
  const std::string path = dir / "BIG.BIN";
  // Sparse: one byte past the most a member holds, told as 10 bytes.
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Lengthening the new, empty file leaves a hole that reads as zeros, so its full size needs no
  // data written.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxMemberBytes + 1)), 0);
  ::close(fd);
  MemberPacker packer;
  try {
    // The told size of 10 would pass a check on its own. The refusal has to come from what the
    // file really holds, as it may have grown since its size was taken.
    packer.pack({path, "BIG.BIN", 10}, MethodChoice::Stored);
    ADD_FAILURE() << "a file too large was packed";
  } catch (const UsageError& e) {
    // The limit is written out as a number here, so a change of kMaxMemberBytes that shows in the
    // message has to be made in this text too.
    EXPECT_EQ(std::string(e.what()),
              "cannot store " + path + ": it holds more than the 30081023 bytes a member can hold");
  }
  // One byte shorter, the file holds exactly the limit and is accepted although it is still told
  // as 10 bytes: the limit itself is allowed, and the result carries the real size.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxMemberBytes)), 0);
  EXPECT_EQ(packer.pack({path, "BIG.BIN", 10}, MethodChoice::Stored).unpackedSize, kMaxMemberBytes);
}

// The one byte beyond the limit tells a caller that the file is too long without reading all of
// it. For 100 bytes, limit 99 gives 100, more than asked for, while limit 100 gives 100, which
// fits.
TEST(ReadFileUpTo, ReadsOneByteMoreThanTheLimitAtMost) {
  test::TempDir dir;
  test::writeFile(dir / "f", std::string(100, 'x'));
  EXPECT_EQ(readFileUpTo(dir / "f", 10).bytes.size(), 11u);
  EXPECT_EQ(readFileUpTo(dir / "f", 99).bytes.size(), 100u);
  EXPECT_EQ(readFileUpTo(dir / "f", 100).bytes.size(), 100u);
  EXPECT_EQ(readFileUpTo(dir / "f", 0).bytes.size(), 1u);
  EXPECT_THROW(readFileUpTo(dir / "missing", 10), IoError);
}

TEST(ReadFileUpTo, AFileThatTellsSizeZeroIsReadForWhatItHolds) {
  if (!test::fileExists("/proc/self/status")) GTEST_SKIP() << "no /proc";
  const FileContent c = readFileUpTo("/proc/self/status", 1u << 20);
  EXPECT_GT(c.bytes.size(), 0u);
  EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.begin() + 5), "Name:");
  // The limit holds for such a file as well: limit 3 gives 3 + 1 bytes, though the size told gives
  // no hint that there is more.
  EXPECT_EQ(readFileUpTo("/proc/self/status", 3).bytes.size(), 4u);
  // One that holds many times the least room it is first read into.
  const FileContent maps = readFileUpTo("/proc/self/smaps", 1u << 24);
  EXPECT_GT(maps.bytes.size(), 16384u);
  // The listing is made of whole lines, so a newline at the end speaks against a read that stopped
  // inside one.
  EXPECT_EQ(maps.bytes.back(), '\n');
}

TEST(PackInOrder, EveryJobCountAndBudgetHandsOverTheSameMembersInOrder) {
  test::TempDir dir;
  const std::vector<MemberSource> sources = makeFiles(dir, 40);
  const std::vector<MemberSpec> expected = packedOneByOne(sources, MethodChoice::Auto);
  // The expected members come from a single packer working in order. The results may therefore not
  // depend on which thread packs a member or on what that thread packed before.
  for (unsigned jobs : {1u, 2u, 3u, 8u}) {
    // A budget of nothing packs one member at a time beside the next to hand
    // over; a large one lets every thread run ahead.
    for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1} << 30}) {
      std::vector<MemberSpec> got;
      std::vector<std::size_t> order;
      // The taker fills plain vectors without a lock, so the test relies on its calls not
      // overlapping, whatever the number of jobs.
      packInOrder(sources, {MethodChoice::Auto, jobs, budget}, [&](std::size_t i, MemberSpec&& m) {
        order.push_back(i);
        got.push_back(std::move(m));
      });
      const std::string what = std::to_string(jobs) + " jobs, budget " + std::to_string(budget);
      ASSERT_EQ(order.size(), sources.size()) << what;
      for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i) << what;
      expectSameMembers(got, expected, what);
    }
  }
}

TEST(MemberPacker, CountsTheMembersBytesAsItPacksThem) {
  test::TempDir dir;
  const std::vector<MemberSource> sources = makeFiles(dir, 5);
  MemberPacker packer;
  for (MethodChoice choice : {MethodChoice::Stored, MethodChoice::Method10, MethodChoice::Method11,
                              MethodChoice::Auto}) {
    for (const MemberSource& s : sources) {
      // The count starts at a leftover value and must end at exactly the member's size, so packing
      // has to set it, not add to it. Under Auto, trying several methods must not count the bytes
      // several times, and an empty member ends at 0.
      std::atomic<std::uint64_t> done{12345};
      packer.pack(s, choice, false, false, &done);
      EXPECT_EQ(done.load(), s.size) << s.path;
    }
  }
  // Each encoder leaves the count at the end of the span it was given.
  const std::string text = std::string(300000, 'a') + "some text, some more text";
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  std::atomic<std::uint64_t> count{0};
  Method11Encoder eleven;
  // The span starts at 10 and is 90 long, so it ends at 100. Its length is not the number of input
  // bytes: the 300025 bytes of text are scaled to it.
  eleven.encode(data, text.size(), Method11Encoder::MatchReuse::Never, Method11Encoder::Effort::Hard,
                ProgressSpan(&count, 10, 90));
  EXPECT_EQ(count.load(), 100u);
  Method10Encoder ten;
  Bytes out;
  // This span runs from 100 to 150, and the count must reach its end even though the encoder gives
  // up before the end of the data.
  ten.encode(data, text.size(), 8, out, nullptr, ProgressSpan(&count, 100, 50));  // stops early
  EXPECT_EQ(count.load(), 150u);
}

// A single large member tells its progress while it is packed: the counts
// only grow, and never pass its size. (It takes a good deal longer than the
// 100 ms between two counts on any machine.)
TEST(PackInOrder, ALargeMemberIsCountedAsItIsPacked) {
  test::TempDir dir;
  std::mt19937 rng(7);
  std::string content;
  while (content.size() < (3u << 20)) content += "line " + std::to_string(rng() % 100000) + " of the text\n";
  test::writeFile(dir / "BIG.TXT", content);
  const std::vector<MemberSource> sources = {{dir / "BIG.TXT", "BIG.TXT", content.size()}};
  std::vector<std::uint64_t> told;
  packInOrder(
      sources, {MethodChoice::Auto, 2, 1u << 30}, [](std::size_t, MemberSpec&&) {},
      [&](std::uint64_t bytes) { told.push_back(bytes); });
  ASSERT_FALSE(told.empty());
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1], told[i]) << i;
  // The counts were just checked never to fall, so holding the last one against the size bounds
  // them all.
  EXPECT_LE(told.back(), content.size());
  // At least one count has to lie strictly between nothing and the full size; a single jump from 0
  // to done would pass the checks above.
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](std::uint64_t b) { return b > 0 && b < content.size(); }));
}

TEST(PackInOrder, TheFirstFailureInOrderEndsTheWorkAfterTheMembersBeforeIt) {
  test::TempDir dir;
  std::vector<MemberSource> sources = makeFiles(dir, 12);
  // Two files are missing. With 4 jobs the later one, 9, may well fail first on its thread, yet
  // the error that comes out must be that of 7.
  sources[7].path = dir / "gone";
  sources[9].path = dir / "gone too";
  for (unsigned jobs : {1u, 4u}) {
    std::vector<std::size_t> taken;
    try {
      packInOrder(sources, {MethodChoice::Auto, jobs, 1u << 30},
                  [&](std::size_t i, MemberSpec&&) { taken.push_back(i); });
      ADD_FAILURE() << "no failure";
    } catch (const IoError& e) {
      // The colon matters: the path of member 9 begins with the same "gone" but goes on with "
      // too", so only the error for member 7 matches.
      EXPECT_NE(std::string(e.what()).find(dir / "gone:"), std::string::npos) << e.what();
    }
    // Members 0 to 6 are all handed over before the error is thrown. Member 8 can be packed, but
    // standing behind the failure it must not reach the taker.
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6})) << jobs << " jobs";
  }
}

TEST(PackInOrder, AFailureOfTheTakerEndsTheWork) {
  test::TempDir dir;
  const std::vector<MemberSource> sources = makeFiles(dir, 30);
  std::size_t calls = 0;
  EXPECT_THROW(packInOrder(sources, {MethodChoice::Auto, 4, 1u << 30},
                           [&](std::size_t i, MemberSpec&&) {
                             ++calls;
                             // The fourth call throws. The exception has to reach the caller of
                             // packInOrder, and the count of 4 shows that no member is handed over
                             // after it, even if other threads have some ready.
                             if (i == 3) throw IoError("disk full");
                           }),
               IoError);
  EXPECT_EQ(calls, 4u);
}

// A sink that keeps what it is given.
struct Collect : ByteSink {
  Bytes bytes;
  // The bytes are copied and appended, so the order of the writes becomes the order in the file,
  // and the caller's buffer is not needed after the call.
  void write(const std::uint8_t* p, std::size_t n) override { bytes.insert(bytes.end(), p, p + n); }
};

TEST(WritePackedFile, TheImageThenTheArchiveOfTheMembersInOrder) {
  test::TempDir dir;
  PackPlan plan;
  plan.out = dir / "OUT.EXE";
  plan.image = {'M', 'Z', 1, 2, 3};
  plan.members = makeFiles(dir, 9);
  plan.trailer = {{1, 0, {'h', 'i'}}};
  plan.settings = {MethodChoice::Auto, 3, 1u << 30};
  Collect sink;
  std::vector<std::size_t> told;
  writePackedFile(plan, sink, [&](std::size_t i, const MemberSpec&) { told.push_back(i); });
  // The reference is built in one go from members packed one by one. Writing with 3 jobs has to
  // give the same bytes, trailer record included, directly behind the image.
  Bytes expected = plan.image;
  const Bytes archive = writeArchive(packedOneByOne(plan.members, MethodChoice::Auto), plan.trailer);
  expected.insert(expected.end(), archive.begin(), archive.end());
  EXPECT_EQ(sink.bytes, expected);
  EXPECT_EQ(told.size(), plan.members.size());
}

TEST(WritePackedFile, AFileThatCannotFitIsRefusedBeforeAnythingIsWritten) {
  test::TempDir dir;
  PackPlan plan;
  plan.out = "OUT.EXE";
  plan.image = Bytes(100, 0);
  plan.members = makeFiles(dir, 10);
  plan.settings = {MethodChoice::Stored, 2, 1u << 30};
  // Under Stored the members' sizes are known without packing, so the least size is exact here.
  // Members 3 and 8 are empty and add no data, but their headers still count.
  std::uint64_t data = 0;
  for (const MemberSource& m : plan.members) data += m.size;
  // At its least the file is the image, the headers, the stored data and
  // the trailer; one byte less is too little.
  const std::uint64_t least = 100 + 10 * 29 + data + 4;
  EXPECT_EQ(leastFileBytes(plan), least);
  // The bound is inclusive: a file of exactly this size passes, and lowering the limit by one byte
  // below is enough for a refusal.
  plan.largestFile = least;
  EXPECT_NO_THROW(checkPlanFits(plan));
  plan.largestFile = least - 1;
  Collect sink;
  try {
    writePackedFile(plan, sink, [](std::size_t, const MemberSpec&) {});
    ADD_FAILURE() << "no refusal";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot create OUT.EXE: the program image (100 bytes), 10 members of " + std::to_string(data) +
                  " bytes stored and the trailer (4 bytes) take at least " + std::to_string(least) +
                  " bytes, and the self-extracting file can hold at most " + std::to_string(least - 1) +
                  " (every position in it is a 32-bit number); nothing written");
  }
  // An empty sink shows that the check comes before the image is written, not only before the
  // first member.
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(WritePackedFile, AMemberThatPacksTooLargeStopsTheFileBeforeIt) {
  test::TempDir dir;
  std::mt19937 rng(3);
  PackPlan plan;
  plan.out = "OUT.ARC";
  for (int k = 0; k < 4; ++k) {
    std::string random(1000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    const std::string name = "R" + std::to_string(k);
    test::writeFile(dir / name, random);
    plan.members.push_back({dir / name, name, random.size()});
  }
  // Method 11 packs random bytes to more than they hold: the plan fits at
  // its least, the third member does not.
  plan.settings = {MethodChoice::Method11, 2, 1u << 30};
  std::vector<std::uint64_t> packed;
  // The packed sizes are measured here instead of written down, so the limit below follows the
  // encoder if its output changes.
  for (const MemberSpec& m : packedOneByOne(plan.members, MethodChoice::Method11)) packed.push_back(m.packed.size());
  const std::uint64_t before = 2 * 29 + packed[0] + packed[1];
  // The third member brings its 29-byte header and its packed data. Behind it come at least the
  // fourth member's header, 29, and the trailer, 4: the 33 in the message. The fourth member's own
  // data is left out of this sum.
  const std::uint64_t withThird = before + 29 + packed[2] + 29 + 4;
  // One byte less than that sum makes the third member the first that can't fit.
  plan.largestFile = withThird - 1;
  Collect sink;
  std::vector<std::size_t> told;
  try {
    writePackedFile(plan, sink, [&](std::size_t i, const MemberSpec&) { told.push_back(i); });
    ADD_FAILURE() << "no refusal";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot create OUT.ARC: with member " + dir / "R2" + " (" +
                                         std::to_string(packed[2]) + " packed bytes) it would take at least " +
                                         std::to_string(withThird) + " bytes (" + std::to_string(before) +
                                         " before it, at least 33 behind it), and the archive can hold at most " +
                                         std::to_string(withThird - 1) +
                                         " (every position in it is a 32-bit number); nothing written");
  }
  // The callback hears of the two members that fitted, and not of the refused one or the one
  // behind it.
  EXPECT_EQ(told, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace sfx::tool
