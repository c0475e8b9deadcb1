#include "decoders/method10_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decoders/method10_model.h"
#include "tool/encoders/method10_encoder.h"
#include "decoders/method10_words.h"
#include "method10_test_helpers.h"

namespace sfx::method10 {
namespace {

using testing::Decoded;
using testing::decodeWhole;
using testing::decodeWith;
using testing::freshWork;
using testing::referenceDecode;
using testing::StreamBuilder;
using testing::view;
using Bytes = std::vector<std::uint8_t>;

// Decodes a stream that has no end code with lastInput 0, so that the state
// after its last complete code stays in the work area.
std::vector<std::uint8_t> stateAfter(const Bytes& packed, Bytes* output = nullptr) {
  std::vector<std::uint8_t> work = freshWork();
  std::uint16_t inCount = static_cast<std::uint16_t>(packed.size());
  Bytes out(65000);
  std::uint16_t outCount = static_cast<std::uint16_t>(out.size());
  EXPECT_EQ(step(packed.data(), &inCount, out.data(), &outCount, work.data(), 0), 0);
  if (output != nullptr) output->assign(out.begin(), out.begin() + outCount);
  return work;
}

Bytes cycleBytes(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
  for (auto& b : out) {
    if (b == kRunMarker) b = '?';  // plain bytes only
  }
  return out;
}

TEST(Method10Decoder, Interface) {
  // The work area's size and layout are held by the header's static_asserts;
  // here, that the table hands out this decoder and it reports that size.
  const MethodDecoder* d = decoder();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->workAreaSize(), sizeof(WorkArea));
  EXPECT_EQ(d->begin, &begin);
  EXPECT_EQ(d->step, &step);
  EXPECT_EQ(decoderForMethod(10), d);
}

TEST(Method10Decoder, BeginSetsTheStateBlock) {
  std::vector<std::uint8_t> work(kWorkAreaBytes, 0xEE);
  begin(work.data());
  const WorkArea& w = view(work);
  EXPECT_EQ(+w.state.codeWidth, 1);
  EXPECT_EQ(+w.state.widthLimit, 2);
  EXPECT_EQ(+w.state.layout, 1);
  EXPECT_EQ(+w.state.entryCount, 0);
  EXPECT_EQ(+w.state.previousCode, 0);
  EXPECT_EQ(+w.state.scanPosition, 1);
  EXPECT_EQ(+w.state.stackDepth, 0);
  EXPECT_EQ(+w.state.entryCodeCount, 0);
  EXPECT_EQ(+w.state.historyPosition, 0);
  EXPECT_EQ(+w.state.markerPending, 0);
  EXPECT_EQ(+w.state.repeatByte, 0);
  EXPECT_EQ(+w.state.bitPosition, 0);
  EXPECT_EQ(+w.resumeState, 0);
  for (std::uint8_t h : w.codeHistory) ASSERT_EQ(h, 0);
  // The entry tables are left as they were.
  EXPECT_EQ(+w.suffixTable[100], 0xEE);
  EXPECT_EQ(+w.ageTable[7935], 0xEE);
}

TEST(Method10Decoder, PackedSizeZeroFinishesWithNoOutput) {
  std::vector<std::uint8_t> work = freshWork();
  std::uint8_t out[8];
  std::uint16_t inCount = 0;
  std::uint16_t outCount = sizeof out;
  EXPECT_EQ(step(nullptr, &inCount, out, &outCount, work.data(), 1), 1);
  EXPECT_EQ(inCount, 0);
  EXPECT_EQ(outCount, 0);
}

TEST(Method10Decoder, EndCodeAloneAndInTheMiddleOfAnOffer) {
  // Flag 1, then the value 0 in one bit.
  for (const Bytes& packed : {Bytes{0x01}, Bytes{0x01, 0xFF, 0x12, 0x90}}) {
    std::vector<std::uint8_t> work = freshWork();
    std::uint8_t out[16];
    std::uint16_t inCount = static_cast<std::uint16_t>(packed.size());
    std::uint16_t outCount = sizeof out;
    EXPECT_EQ(step(packed.data(), &inCount, out, &outCount, work.data(), 0), 1);
    EXPECT_EQ(inCount, packed.size()) << "the whole offer counts as consumed";
    EXPECT_EQ(outCount, 0);
  }
}

TEST(Method10Decoder, UndefinedEntryAtWidthOneGivesFF) {
  // Flag 1, bit 1: entry 1, not yet defined. Then the end code.
  const Decoded got = decodeWhole(Bytes{0x07});
  EXPECT_TRUE(got.finished);
  EXPECT_EQ(got.bytes, Bytes{0xFF});
  EXPECT_EQ(StreamBuilder().entry(1).end().bytes(), Bytes{0x07});
}

struct RunCase {
  const char* name;
  Bytes staged;
  Bytes expected;
};

TEST(Method10Decoder, RunLengthExpansion) {
  const RunCase cases[] = {
      {"escape keeps the repeat byte", {0x41, 0x90, 0x00, 0x90, 0x03}, {0x41, 0x90, 0x41, 0x41}},
      {"count 1 adds nothing", {0x41, 0x90, 0x01, 0x42}, {0x41, 0x42}},
      {"count 90h is a run of 144", {0x41, 0x90, 0x90}, Bytes(144, 0x41)},
      {"runs continue past 255", {0x41, 0x90, 0xFF, 0x90, 0x03}, Bytes(257, 0x41)},
      {"escapes in a row", {0x90, 0x00, 0x90, 0x00}, {0x90, 0x90}},
      {"a run before any plain byte repeats 00h", {0x90, 0x03, 0x07}, {0x00, 0x00, 0x07}},
  };
  for (const RunCase& c : cases) {
    // The work area starts out full of another member's leftovers.
    std::vector<std::uint8_t> work = freshWork(0x5A);
    const Bytes packed = StreamBuilder().literals(c.staged).end().bytes();
    const Decoded got = decodeWith(packed, packed.size(), 4096, work);
    EXPECT_TRUE(got.finished) << c.name;
    EXPECT_EQ(got.bytes, c.expected) << c.name;
  }
}

TEST(Method10Decoder, MarkerAsTheLastByteOfAString) {
  // Entry 1 is "A" 90h. Written on its own it leaves the marker pending, and
  // the first byte of the next code's string becomes the count.
  StreamBuilder s;
  s.literal('A').literal(0x90).literal(0x05);  // "AAAAA"
  s.entry(1).literal(0x03).end();              // "A", marker, count 3: "AAA"
  EXPECT_EQ(decodeWhole(s.bytes()).bytes, Bytes(8, 'A'));
}

TEST(Method10Decoder, StringsGrowOneCodeLate) {
  // Entry 1 = "ab", entry 2 = "bc", entry 3 = "c" + first byte of "ab".
  StreamBuilder s;
  s.literal('a').literal('b').literal('c').entry(1).entry(3).entry(5).end();
  // Entry 5 is made only after the code that names it: it yields FFh.
  const Bytes expected = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 0xFF};
  EXPECT_EQ(decodeWhole(s.bytes()).bytes, expected);
}

TEST(Method10Decoder, WidthGrowsFromEightToNineBits) {
  StreamBuilder s;
  s.literals(cycleBytes(256));
  ASSERT_EQ(s.width(), 8u);
  {
    const std::vector<std::uint8_t> work = stateAfter(s.bytes());
    const WorkArea& w = view(work);
    EXPECT_EQ(+w.state.entryCount, 255);
    EXPECT_EQ(+w.state.codeWidth, 8);
    EXPECT_EQ(+w.state.widthLimit, 256);
  }
  s.literal(0x00);
  ASSERT_EQ(s.width(), 9u);
  {
    const std::vector<std::uint8_t> work = stateAfter(s.bytes());
    const WorkArea& w = view(work);
    EXPECT_EQ(+w.state.entryCount, 256);
    EXPECT_EQ(+w.state.codeWidth, 9);
    EXPECT_EQ(+w.state.widthLimit, 512);
  }
  // Entry 255 = bytes 254, 255; entry 256 = byte 255 and the first byte of
  // code 257. Both are read in 9 bits.
  s.entry(255).entry(256).end();
  Bytes expected = cycleBytes(256);
  expected.insert(expected.end(), {0x00, 0xFE, 0xFF, 0xFF, 0x00});
  ASSERT_EQ(expected[254], 0xFE);
  EXPECT_EQ(decodeWhole(s.bytes()).bytes, expected);
}

TEST(Method10Decoder, SwitchesToTheSharedLayoutAt375AndBack) {
  // One stream, built in stages; after each, the layout and the counts the
  // decoder holds. Shared codes: literals as 255 - b, entries as e + 256.
  Bytes tail;
  for (int i = 0; i < 125; ++i) tail.push_back(static_cast<std::uint8_t>(i * 3 + 1));  // never 90h
  struct Stage {
    const char* what;
    std::function<void(StreamBuilder&)> add;
    bool flagged;  // the layout as the builder reckons it
    int layout, entryCodeCount, entryCount, codeWidth, widthLimit;
  };
  const Stage stages[] = {
      {"374 entry codes", [](StreamBuilder& s) {
         s.literal('a').literal('b');
         for (int i = 0; i < 374; ++i) s.entry(1);
       }, true, 1, 374, 375, 9, 512},
      // Switch at width 9: the limit becomes 256, and the same update's new
      // entry (376) raises the width to 10.
      {"the 375th entry code", [](StreamBuilder& s) { s.entry(1); }, false, 0, 375, 376, 10, 768},
      // The ring wraps after 500 codes; the literal that overwrites the first
      // 1 switches back.
      {"the ring wrapped", [&tail](StreamBuilder& s) {
         s.literals(tail).entry(2);
         ASSERT_FALSE(s.flagged());  // the first 1 is still in the ring
         s.literal(0xFE);
       }, true, 1, 374, 503, 10, 1024},
  };
  StreamBuilder s;
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.what);
    stage.add(s);
    ASSERT_EQ(s.flagged(), stage.flagged);
    const std::vector<std::uint8_t> work = stateAfter(s.bytes());
    const WorkArea& w = view(work);
    EXPECT_EQ(+w.state.layout, stage.layout);
    EXPECT_EQ(+w.state.entryCodeCount, stage.entryCodeCount);
    EXPECT_EQ(+w.state.entryCount, stage.entryCount);
    EXPECT_EQ(+w.state.codeWidth, stage.codeWidth);
    EXPECT_EQ(+w.state.widthLimit, stage.widthLimit);
  }
  s.literal(0x90).literal(0x00).entry(3).end();  // flag bits are back

  Bytes expected = {'a', 'b'};
  for (int i = 0; i < 375; ++i) expected.insert(expected.end(), {'a', 'b'});
  expected.insert(expected.end(), tail.begin(), tail.end());
  expected.insert(expected.end(), {'b', 'a', 0xFE, 0x90, 'a', 'b', 'a'});
  const Decoded got = decodeWhole(s.bytes());
  EXPECT_TRUE(got.finished);
  EXPECT_EQ(got.bytes, expected);
}

TEST(Method10Decoder, FirstReplacementAfterTheDictionaryFills) {
  std::mt19937 rng(7);
  Bytes lits(7937);
  for (auto& b : lits) b = static_cast<std::uint8_t>(rng() % 0x80);  // no markers
  StreamBuilder s;
  s.literals(Bytes(lits.begin(), lits.begin() + 7936));
  ASSERT_EQ(s.entries(), 7935u);
  s.literal(lits[7936]);
  const std::vector<std::uint8_t> work = stateAfter(s.bytes());
  const WorkArea& w = view(work);
  EXPECT_EQ(+w.state.entryCount, 7935);
  EXPECT_EQ(+w.state.codeWidth, 13);
  // All counters were 2: the scan went full circle, aged every entry to 1
  // and took entry 2, which is now the string of the last two codes.
  EXPECT_EQ(+w.state.scanPosition, 1);
  EXPECT_EQ(+w.ageTable[1], 1);
  EXPECT_EQ(+w.ageTable[2], 2);
  for (unsigned e = 3; e <= 7935; ++e) ASSERT_EQ(+w.ageTable[e], 1) << e;
  EXPECT_EQ(+w.prefixTable[2], -1 - lits[7935]);
  EXPECT_EQ(+w.suffixTable[2], lits[7936]);

  // Entry 2 now decodes to its new string; the next scan stops at entry 3.
  s.entry(2).entry(3).end();
  Bytes expected = lits;
  expected.insert(expected.end(), {lits[7935], lits[7936], lits[7936], lits[7935]});
  EXPECT_EQ(decodeWhole(s.bytes()).bytes, expected);
}

struct ScanCase {
  const char* name;
  unsigned scanPosition;
  unsigned defaultAge;
  std::vector<std::pair<unsigned, std::uint8_t>> ages;
  unsigned candidate;
  unsigned stopsAt;
  std::vector<std::pair<unsigned, std::uint8_t>> agesAfter;
};

TEST(Method10Model, ReplacementScan) {
  const ScanCase cases[] = {
      {"equal counters: full circle, entry 2 first", 1, 2, {}, 2, 1, {{1, 1}, {2, 1}, {7935, 1}}},
      {"entry 1 comes last", 1, 3, {{1, 2}}, 1, 1, {{1, 1}, {2, 2}, {7935, 2}}},
      {"a 0 not taken becomes 255",
       10, 9, {{11, 5}, {12, 0}, {13, 0}, {14, 1}}, 12, 14,
       {{11, 4}, {12, 255}, {13, 255}, {14, 0}, {15, 9}, {10, 9}}},
      {"7935 wraps to 1", 7935, 9, {{1, 1}}, 1, 1, {{1, 0}, {7935, 9}}},
      {"equal lowest: the first seen stays", 100, 5, {{3000, 4}, {5000, 4}}, 3000, 100,
       {{3000, 3}, {5000, 3}, {100, 4}}},
  };
  for (const ScanCase& c : cases) {
    for (const ScanForm form : {ScanForm::Plain, ScanForm::Words}) {
      const char* formName = form == ScanForm::Plain ? "plain" : "words";
      auto w = std::make_unique<WorkArea>();
      std::memset(w->ageTable, static_cast<int>(c.defaultAge), sizeof w->ageTable);
      for (auto [e, a] : c.ages) w->ageTable[e] = a;
      Registers r{};
      r.scanPosition = c.scanPosition;
      const unsigned got = form == ScanForm::Plain ? replacementScan<ScanForm::Plain>(*w, r)
                                                   : replacementScan<ScanForm::Words>(*w, r);
      EXPECT_EQ(got, c.candidate) << c.name << ", " << formName;
      EXPECT_EQ(r.scanPosition, c.stopsAt) << c.name << ", " << formName;
      for (auto [e, a] : c.agesAfter) {
        EXPECT_EQ(+w->ageTable[e], a) << c.name << ", " << formName << ", entry " << e;
      }
    }
  }
}

TEST(Method10Decoder, InputEndingWithinACodeDropsIt) {
  Bytes packed = StreamBuilder().literal('A').bits(0, 1).bits(0x3, 4).bytes();
  for (std::size_t chunk : {std::size_t{1}, packed.size()}) {
    std::vector<std::uint8_t> work = freshWork();
    const Decoded got = decodeWith(packed, chunk, 4096, work);
    EXPECT_TRUE(got.finished);
    EXPECT_EQ(got.bytes, Bytes{'A'});
  }
}

TEST(Method10Decoder, RoomRunningOutExactlyAtTheEndOfAString) {
  // Eight flagged literals fill exactly nine bytes.
  const Bytes text = {'r', 'o', 'o', 'm', 'f', 'u', 'l', 'l'};
  const Bytes packed = StreamBuilder().literals(text).bytes();
  ASSERT_EQ(packed.size(), 9u);
  struct Case {
    std::uint16_t room;
    std::uint8_t lastInput;
    std::uint8_t result;
    std::uint16_t resume;
  };
  for (const Case& c : {Case{8, 1, 1, 0}, Case{8, 0, 0, 0}, Case{7, 1, 0, 0}}) {
    std::vector<std::uint8_t> work = freshWork();
    Bytes out(8);
    std::uint16_t inCount = 9;
    std::uint16_t outCount = c.room;
    EXPECT_EQ(step(packed.data(), &inCount, out.data(), &outCount, work.data(), c.lastInput),
              c.result);
    EXPECT_EQ(outCount, c.room);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + outCount), Bytes(text.begin(), text.begin() + c.room));
    if (c.result == 0) {
      EXPECT_EQ(+view(work).resumeState, c.resume);
    }
  }
}

TEST(Method10Decoder, CountsTheBytesItStages) {
  // Every string's bytes, markers and counts included, whatever they write;
  // begin starts the count afresh.
  StreamBuilder s;
  s.literals({'a', 0x90, 0x01, 'b'}).entry(2).entry(4);  // entry 2 is 90h 01h, entry 4 is 'b' 90h
  std::vector<std::uint8_t> work(kWorkAreaBytes, 0xEE);
  begin(work.data());
  EXPECT_EQ(stagedCount(view(work)), 0u);
  const Bytes packed = s.bytes();
  std::uint16_t inCount = static_cast<std::uint16_t>(packed.size());
  Bytes out(64);
  std::uint16_t outCount = static_cast<std::uint16_t>(out.size());
  EXPECT_EQ(step(packed.data(), &inCount, out.data(), &outCount, work.data(), 0), 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + outCount), (Bytes{'a', 'b', 'b'}));
  EXPECT_EQ(stagedCount(view(work)), 4u + 2u + 2u);
}

TEST(Method10Decoder, GivesUpAMemberThatStagesPastTheLimit) {
  // The count as a member far along would have it, before a stream that
  // stages 'a' 'b' 'c', "ab", 'd': up to the limit the member goes on; the
  // string that takes it past ends the call behind it, unwritten, and every
  // later call consumes and writes nothing and leaves the work area as it is.
  struct Case {
    std::uint32_t before;  // staged before the stream
    Bytes bytes;           // what it writes
    bool givenUp;
  };
  const Case cases[] = {{kStagedLimit - 6, {'a', 'b', 'c', 'a', 'b', 'd'}, false},
                        {kStagedLimit - 5, {'a', 'b', 'c', 'a', 'b'}, true},
                        {kStagedLimit - 3, {'a', 'b', 'c'}, true},
                        {kStagedLimit + 1, {}, true}};
  const Bytes packed = StreamBuilder().literals({'a', 'b', 'c'}).entry(1).literal('d').end().bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::vector<std::uint8_t> work = freshWork();
    storeStagedCount(*reinterpret_cast<WorkArea*>(work.data()), c.before);
    const Decoded got = decodeWith(packed, packed.size(), 4096, work);
    EXPECT_EQ(got.givenUp, c.givenUp);
    EXPECT_EQ(got.finished, !c.givenUp);
    EXPECT_EQ(got.bytes, c.bytes);
    if (!c.givenUp) continue;
    const std::vector<std::uint8_t> before = work;
    std::uint16_t inCount = 1;
    Bytes out(600);
    std::uint16_t outCount = static_cast<std::uint16_t>(out.size());
    EXPECT_EQ(step(packed.data(), &inCount, out.data(), &outCount, work.data(), 1), 0);
    EXPECT_EQ(inCount, 0);
    EXPECT_EQ(outCount, 0);
    EXPECT_TRUE(work == before);
  }
}

TEST(Method10Decoder, ResumeStateAboveSixActsAsAtCode) {
  std::vector<std::uint8_t> work = freshWork();
  reinterpret_cast<WorkArea*>(work.data())->resumeState = 9;
  const Bytes packed = StreamBuilder().literal('z').end().bytes();
  EXPECT_EQ(decodeWith(packed, packed.size(), 64, work).bytes, Bytes{'z'});
}

TEST(Method10Decoder, ChainThatClosesIntoALoopStaysInsideTheStack) {
  // Code 6 names no entry yet, so it becomes the prefix of entry 6 itself:
  // a chain that never reaches a literal. Its walk is cut at the size of the
  // dictionary and rooted at FFh.
  StreamBuilder s;
  s.literals({'a', 'b', 'c', 'd', 'e'});
  ASSERT_EQ(s.width(), 3u);
  s.entry(6).literal('x').entry(6).end();
  Bytes expected = {'a', 'b', 'c', 'd', 'e', 0xFF, 'x', 0xFF};
  expected.insert(expected.end(), 7935, 'x');
  for (std::size_t room : {std::size_t{1}, std::size_t{4096}}) {
    std::vector<std::uint8_t> work = freshWork(0xC3);
    const Decoded got = decodeWith(s.bytes(), 3, room, work);
    EXPECT_TRUE(got.finished);
    EXPECT_EQ(got.bytes, expected);
  }
}

// A damaged stream that never ends early: `codes` random literals and entry
// codes of every value the width allows, many of them naming no defined entry,
// so that chains run through undefined slots and close into loops.
Bytes randomCodes(std::mt19937& rng, std::size_t codes, unsigned entryPercent, bool withEnd) {
  StreamBuilder s;
  for (std::size_t i = 0; i < codes; ++i) {
    if (rng() % 100 < entryPercent) {
      const unsigned top = s.flagged() ? (1u << s.width()) - 1u : (1u << s.width()) - 257u;
      // Mostly codes near the defined range, some far above it.
      unsigned e = 1 + rng() % top;
      if (rng() % 4 != 0 && s.entries() > 0) e = 1 + rng() % std::min(top, s.entries() + 2);
      s.entry(e);
    } else {
      s.literal(static_cast<std::uint8_t>(rng()));
    }
  }
  if (withEnd) s.end();
  return s.bytes();
}

TEST(Method10Decoder, AgreesWithAPlainReadingOfTheFormat) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    // Long streams of mostly defined entry codes reach the full dictionary,
    // the shared layout and many replacement scans.
    const Bytes packed = randomCodes(rng, 9000 + rng() % 4000, 30 + rng() % 70, seed % 3 != 0);
    // Codes that name long strings at random can stage more than a member
    // may: the decoder then gives the stream up, having written the same
    // bytes up to there.
    const Decoded got = decodeWhole(packed);
    ASSERT_TRUE(got.finished || got.givenUp) << "seed " << seed;
    Bytes expected = referenceDecode(packed);
    if (got.givenUp) expected.resize(std::min(expected.size(), got.bytes.size()));
    ASSERT_TRUE(got.bytes == expected) << "seed " << seed;
  }
}

// The scan as the rule is stated, on a copy of the counters: the candidate
// and the entry where it stops.
ScanResult scanByTheRule(std::vector<std::uint8_t>& ages, unsigned start) {
  unsigned i = start;
  unsigned best = 257;
  unsigned candidate = 0;
  for (;;) {
    i = i == kMaxEntries ? 1 : i + 1;
    if (ages[i] < best) {
      best = ages[i];
      candidate = i;
    }
    --ages[i];
    if (ages[i] == 0 || i == start) break;
  }
  return ScanResult{candidate, i};
}

// Runs both forms of the scan from `start` over copies of `ages` and holds
// them against the rule: the same candidate, stop and counters.
void expectBothFormsFollowTheRule(const std::vector<std::uint8_t>& ages, unsigned start,
                                  const std::string& what) {
  std::vector<std::uint8_t> expectedAges = ages;
  const ScanResult expected = scanByTheRule(expectedAges, start);
  std::vector<std::uint8_t> plain = ages;
  std::vector<std::uint8_t> words = ages;
  const ScanResult p = scanCountersPlain(plain.data(), start);
  const ScanResult v = scanCountersWords(words.data(), start);
  ASSERT_EQ(p.candidate, expected.candidate) << what << ", plain";
  ASSERT_EQ(p.stop, expected.stop) << what << ", plain";
  ASSERT_TRUE(std::equal(plain.begin() + 1, plain.end(), expectedAges.begin() + 1)) << what << ", plain";
  ASSERT_EQ(v.candidate, expected.candidate) << what << ", words";
  ASSERT_EQ(v.stop, expected.stop) << what << ", words";
  ASSERT_TRUE(std::equal(words.begin() + 1, words.end(), expectedAges.begin() + 1)) << what << ", words";
}

TEST(Method10Model, BothScansFollowTheRuleOnRandomCounters) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> ages(kTableSlots);
  for (int trial = 0; trial < 3000; ++trial) {
    // Counters mostly small, some wrapped high, sometimes none that is 1.
    const unsigned floor = trial % 7 == 0 ? 2 : 0;
    for (unsigned e = 1; e <= kMaxEntries; ++e) {
      const unsigned roll = rng() % 100;
      ages[e] = static_cast<std::uint8_t>(roll < 90 ? floor + rng() % 5 : rng() % 256);
      if (floor != 0 && ages[e] < floor) ages[e] = static_cast<std::uint8_t>(floor);
    }
    const unsigned start = 1 + rng() % kMaxEntries;
    expectBothFormsFollowTheRule(ages, start, "trial " + std::to_string(trial));
  }
}

TEST(Method10Model, BothScansFollowTheRuleAroundTheWrapAndTheFullCircle) {
  // Starts from which the eight-counter steps meet the wrap from 7935 to 1
  // or the end of the circle, with the scan's stop (the first 1) at every
  // distance up to 20 entries, or none at all.
  std::mt19937 rng(17);
  std::vector<std::uint8_t> ages(kTableSlots);
  std::vector<unsigned> starts;
  for (unsigned s = 7915; s <= kMaxEntries; ++s) starts.push_back(s);
  for (unsigned s = 1; s <= 20; ++s) starts.push_back(s);
  for (const unsigned start : starts) {
    for (unsigned stopAfter = 0; stopAfter <= 20; ++stopAfter) {
      // 0, 255 and counters from 2 up; a 1 only where the scan is to stop.
      for (unsigned e = 1; e <= kMaxEntries; ++e) {
        const unsigned roll = rng() % 8;
        ages[e] = static_cast<std::uint8_t>(roll == 0 ? 0 : roll == 1 ? 255 : 2 + rng() % 6);
      }
      if (stopAfter > 0) ages[(start - 1 + stopAfter) % kMaxEntries + 1] = 1;
      expectBothFormsFollowTheRule(ages, start,
                                   "start " + std::to_string(start) + ", stop after " + std::to_string(stopAfter));
    }
  }
}

TEST(Method10Words, LaneHelpersAgreeWithTheBytes) {
  std::mt19937_64 rng(3);
  const std::uint8_t kPicks[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
  for (int trial = 0; trial < 20000; ++trial) {
    std::uint8_t b[8];
    for (auto& x : b) x = trial % 2 == 0 ? kPicks[rng() % 8] : static_cast<std::uint8_t>(rng());
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | b[k];
    const std::uint8_t probe = kPicks[rng() % 8];
    std::uint64_t zeros = 0, equal = 0, less = 0;
    unsigned lowest = 255;
    for (unsigned k = 0; k < 8; ++k) {
      if (b[k] == 0) zeros |= 0x80ull << (8 * k);
      if (b[k] == probe) equal |= 0x80ull << (8 * k);
      less |= std::uint64_t{static_cast<std::uint8_t>(b[k] - 1)} << (8 * k);
      lowest = std::min<unsigned>(lowest, b[k]);
      ASSERT_EQ(words::lane(v, k), b[k]);
    }
    ASSERT_EQ(words::zeroLanes(v), zeros) << std::hex << v;
    ASSERT_EQ(words::lanesEqual(v, probe), equal) << std::hex << v;
    ASSERT_EQ(words::decremented(v), less) << std::hex << v;
    ASSERT_EQ(words::lowestLane(v), lowest) << std::hex << v;
    if (equal != 0) {
      unsigned first = 0;
      while (b[first] != probe) ++first;
      ASSERT_EQ(words::firstFlagged(equal), first) << std::hex << v;
    }
  }
  for (unsigned n = 0; n <= 8; ++n) {
    EXPECT_EQ(words::firstLanes(n), n == 8 ? ~0ull : (1ull << (8 * n)) - 1) << n;
  }
  if constexpr (words::kWordLanes) {
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(words::load(bytes), 0x0807060504030201ull);
  }
}

TEST(Method10Words, CopyPlainBytesWritesExactlyTheStringOrNothing) {
  // Every length from 1 to 40, a marker at each place or none, between
  // guard bytes: the bytes of a copy one at a time, or none when a marker is
  // among them, and nothing outside.
  for (unsigned n = 1; n <= 40; ++n) {
    for (unsigned at = 0; at <= n; ++at) {
      std::uint8_t from[64], to[64];
      for (unsigned k = 0; k < 64; ++k) from[k] = static_cast<std::uint8_t>(0x21 + 7 * k);
      std::memset(to, 0xA5, sizeof to);
      if (at < n) from[8 + at] = kRunMarker;
      const bool copied = words::copyPlainBytes(to + 8, from + 8, n, kRunMarker);
      ASSERT_EQ(copied, at == n) << "length " << n << ", marker at " << at;
      for (unsigned k = 0; k < 64; ++k) {
        const bool inside = copied && k >= 8 && k < 8 + n;
        ASSERT_EQ(to[k], inside ? from[k] : 0xA5) << "length " << n << ", marker at " << at << ", byte " << k;
      }
    }
  }
}

TEST(Method10Decoder, PlainScanDecoderGivesTheSameBytesAndWorkArea) {
  // Streams that fill the dictionary, so that many scans run, decoded once
  // by each decoder in the same pieces. The work areas end alike: the tables
  // as the last code left them, the state block as the last suspension did.
  const MethodDecoder& plain = *plainScanDecoder();
  EXPECT_EQ(plain.workAreaSize, decoder()->workAreaSize);
  EXPECT_EQ(plain.begin, decoder()->begin);
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    const bool withEnd = seed % 2 == 0;
    const Bytes packed = randomCodes(rng, 12000 + rng() % 8000, 20 + rng() % 81, withEnd);
    const std::size_t chunk = 1 + rng() % 3000;
    const std::size_t room = 1 + rng() % 4096;
    std::vector<std::uint8_t> workWords = freshWork(0x3C);
    std::vector<std::uint8_t> workPlain = freshWork(0x3C);
    const Decoded words = decodeWith(packed, chunk, room, workWords);
    const Decoded plainly = decodeWith(packed, chunk, room, workPlain, 1u << 24, plain);
    ASSERT_TRUE((words.finished && plainly.finished) || (words.givenUp && plainly.givenUp)) << "seed " << seed;
    ASSERT_TRUE(words.bytes == plainly.bytes) << "seed " << seed;
    ASSERT_EQ(words.calls, plainly.calls) << "seed " << seed;
    ASSERT_TRUE(workWords == workPlain) << "seed " << seed;
  }
}

TEST(Method10Decoder, IdleRunPairsPassAsInThePlainForm) {
  // Strings of marker-and-count-1 pairs, which repeat nothing, among pairs
  // that do, plain bytes and escaped markers, in rooms small and large: the
  // pairs passed four at a time leave the bytes, calls and work area of the
  // one-byte-at-a-time form.
  std::mt19937 rng(90);
  for (int round = 0; round < 6; ++round) {
    Bytes staged;
    while (staged.size() < 60000) {
      const unsigned pick = rng() % 10;
      if (pick < 6) {
        for (unsigned n = 1 + rng() % 40; n > 0; --n) staged.insert(staged.end(), {0x90, 0x01});
      } else if (pick < 8) {
        staged.push_back(static_cast<std::uint8_t>('a' + rng() % 3));
      } else if (pick < 9) {
        staged.insert(staged.end(), {0x90, static_cast<std::uint8_t>(rng() % 5)});
      } else {
        staged.push_back(0x01);
      }
    }
    const Bytes packed = tool::encodeMethod10Staged(staged.data(), staged.size());
    for (std::size_t room : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      std::vector<std::uint8_t> workWords = freshWork(0x11);
      std::vector<std::uint8_t> workPlain = freshWork(0x11);
      const std::size_t chunk = 1 + rng() % 700;
      const Decoded words = decodeWith(packed, chunk, room, workWords);
      const Decoded plainly = decodeWith(packed, chunk, room, workPlain, 1u << 24, *plainScanDecoder());
      ASSERT_TRUE(words.finished && plainly.finished) << "round " << round;
      ASSERT_TRUE(words.bytes == plainly.bytes) << "round " << round << ", room " << room;
      ASSERT_EQ(words.calls, plainly.calls) << "round " << round << ", room " << room;
      ASSERT_TRUE(workWords == workPlain) << "round " << round << ", room " << room;
    }
  }
}

// Streams that exercise every state: hand-made ones and random bytes.
std::vector<Bytes> splitFixtures() {
  std::vector<Bytes> fixtures;
  fixtures.push_back(StreamBuilder().literals({0x41, 0x90, 0x00, 0x90, 0x03}).end().bytes());
  fixtures.push_back(StreamBuilder().literals({0x41, 0x90, 0xFF, 0x90, 0x90, 0x42}).end().bytes());
  {
    StreamBuilder s;
    s.literal('a').literal('b');
    for (int i = 0; i < 400; ++i) s.entry(1 + (i % 7));
    s.literals(cycleBytes(200)).entry(9).end();
    fixtures.push_back(s.bytes());
  }
  std::mt19937 rng(1234);
  fixtures.push_back(randomCodes(rng, 600, 80, true));
  fixtures.push_back(randomCodes(rng, 500, 30, false));
  Bytes random(3000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  fixtures.push_back(random);
  return fixtures;
}

TEST(Method10Decoder, AnySplitAndAnyRoomGiveTheSameBytes) {
  const std::vector<Bytes> fixtures = splitFixtures();
  for (std::size_t f = 0; f < fixtures.size(); ++f) {
    const Decoded whole = decodeWhole(fixtures[f]);
    ASSERT_TRUE(whole.finished);
    for (std::size_t chunk : {1, 2, 3, 5, 64, 65024}) {
      for (std::size_t room : {1, 2, 3, 7, 255, 501, 4096}) {
        std::vector<std::uint8_t> work = freshWork(static_cast<std::uint8_t>(chunk * room));
        const Decoded got = decodeWith(fixtures[f], chunk, room, work);
        ASSERT_TRUE(got.finished) << "fixture " << f << " chunk " << chunk << " room " << room;
        ASSERT_EQ(got.bytes, whole.bytes)
            << "fixture " << f << " chunk " << chunk << " room " << room;
      }
    }
  }
}

TEST(Method10Decoder, RandomSplitsOfRandomStreams) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const Bytes packed = randomCodes(rng, rng() % 4000, rng() % 101, seed % 2 == 0);
    const Decoded whole = decodeWhole(packed);
    std::vector<std::uint8_t> work = freshWork();
    const Decoded got = decodeWith(packed, 1 + rng() % 97, 1 + rng() % 4096, work);
    ASSERT_EQ(got.bytes, whole.bytes) << "seed " << seed;
  }
}

TEST(Method10Decoder, GarbageInTheWorkAreaAndDamagedInputStayInBounds) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> work(kWorkAreaBytes);
    for (auto& b : work) b = static_cast<std::uint8_t>(rng());
    begin(work.data());
    Bytes packed;
    if (seed % 3 == 0) {
      packed.resize(rng() % 40000);
      for (auto& b : packed) b = static_cast<std::uint8_t>(rng());
    } else {
      // Past the full dictionary, so that replacements reshape the chains.
      packed = randomCodes(rng, 9000 + rng() % 20000, 20 + rng() % 81, seed % 2 == 0);
    }
    const Decoded got = decodeWith(packed, 1 + rng() % 4000, 501 + rng() % 3596, work);
    EXPECT_TRUE(got.finished || got.givenUp) << "seed " << seed;
  }
}

}  // namespace
}  // namespace sfx::method10
