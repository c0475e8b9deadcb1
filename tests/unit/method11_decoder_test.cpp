#include "decoders/method11_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decoders/method11_distance_code.h"
#include "unit/method11_test_helpers.h"

namespace sfx::method11 {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::BitWriter;
using testing::StreamBuilder;

// ---------------------------------------------------------------------------
// Running the decoder.

struct Decoded {
  Bytes output;
  bool finished = false;
  std::size_t consumed = 0;
  std::size_t calls = 0;
};

// A fresh work area with stale bytes in it, as the previous member leaves it.
struct Work {
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(kWorkAreaBytes, 0xA5);
  Work() { begin(block.data()); }
  WorkArea& area() { return *reinterpret_cast<WorkArea*>(block.data()); }
};

// Drives step as the member stream driver does: `pieces` chooses the size of
// each next input piece, `rooms` the room of each call. A piece is offered
// again, less what was consumed, until it is used up. Checks the contract on
// every call, including that nothing changed in the room past the bytes
// reported, nor behind it; and that the plain walk, offered the same in a
// work area of its own, gives the same counts, bytes and result.
template <typename Pieces, typename Rooms>
Decoded drive(const Bytes& stream, Pieces pieces, Rooms rooms, std::size_t maxCalls = 100000) {
  Decoded result;
  Work work;
  Work plainWork;
  const MethodDecoder& plain = *plainWalkDecoder();
  std::size_t pieceStart = 0;
  std::size_t pieceEnd = std::min(stream.size(), std::max<std::size_t>(1, pieces()));
  std::size_t position = 0;
  while (result.calls < maxCalls) {
    const std::size_t room = rooms();
    std::vector<std::uint8_t> out(room + 1, 0xCC);
    std::uint16_t inCount = static_cast<std::uint16_t>(pieceEnd - position);
    std::uint16_t outCount = static_cast<std::uint16_t>(room);
    const std::uint8_t last = pieceEnd == stream.size() ? 1 : 0;
    const std::uint16_t offered = inCount;
    const std::uint8_t* in = stream.data() + position;
    std::vector<std::uint8_t> plainOut(room + 1, 0xCC);
    std::uint16_t plainIn = inCount;
    std::uint16_t plainRoom = outCount;
    const std::uint8_t plainDone = plain.step(in, &plainIn, plainOut.data(), &plainRoom, plainWork.block.data(), last);
    const std::uint8_t done = step(in, &inCount, out.data(), &outCount, work.block.data(), last);
    ++result.calls;
    EXPECT_EQ(plainIn, inCount) << "the plain walk consumed otherwise, call " << result.calls;
    EXPECT_EQ(plainRoom, outCount) << "the plain walk wrote otherwise, call " << result.calls;
    EXPECT_EQ(plainDone, done) << "the plain walk finished otherwise, call " << result.calls;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + outCount, plainOut.begin()))
        << "the plain walk wrote other bytes, call " << result.calls;
    EXPECT_LE(inCount, offered);
    EXPECT_LE(outCount, room);
    EXPECT_TRUE(std::all_of(out.begin() + outCount, out.end(), [](std::uint8_t b) { return b == 0xCC; }))
        << "wrote past the bytes it reported";
    EXPECT_TRUE(done == 0 || done == 1);
    result.output.insert(result.output.end(), out.begin(), out.begin() + outCount);
    position += inCount;
    if (done == 1) {
      result.finished = true;
      break;
    }
    // A call that stops early must have stopped for room, never for nothing.
    if (inCount < offered) {
      EXPECT_GT(outCount, 0u) << "stopped with input and nothing written";
    }
    if (position == pieceEnd && pieceEnd < stream.size()) {
      pieceStart = pieceEnd;
      pieceEnd = std::min(stream.size(), pieceStart + std::max<std::size_t>(1, pieces()));
    }
  }
  result.consumed = position;
  return result;
}

Decoded decodeWhole(const Bytes& stream, std::size_t room = 65535) {
  return drive(
      stream, [&] { return stream.size(); }, [&] { return room; });
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---------------------------------------------------------------------------
// The fixed distance code.

std::string readingOrder(unsigned symbol) {
  std::string word;
  for (unsigned i = 0; i < distanceLengths[symbol]; ++i) word += (distanceCodes[symbol] >> i) & 1 ? '1' : '0';
  return word;
}

TEST(Method11DistanceCode, CodewordsOfTheExamples) {
  const std::pair<unsigned, const char*> examples[] = {
      {0, "000"},      {1, "0100"},     {2, "0010"},      {3, "0011"},      {4, "10000"},
      {5, "01100"},    {11, "01111"},   {12, "101000"},   {23, "101111"},   {24, "1100000"},
      {25, "1110000"}, {47, "1101111"}, {48, "11110000"}, {49, "11111000"}, {63, "11111111"},
  };
  for (const auto& [symbol, word] : examples) EXPECT_EQ(readingOrder(symbol), word) << "symbol " << symbol;
}

TEST(Method11DistanceCode, LookupSelectsTheWordTheBitsBeginWith) {
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned s = distanceLookup[i];
    EXPECT_EQ(i & ((1u << distanceLengths[s]) - 1), distanceCodes[s]) << "index " << i;
    if (i % 16 == 2) {
      EXPECT_EQ(s, 1u);
    }
  }
  // A complete prefix code: the lengths fill the code space exactly.
  unsigned space = 0;
  for (unsigned s = 0; s < kDistanceSymbols; ++s) space += 256u >> distanceLengths[s];
  EXPECT_EQ(space, 256u);
}

TEST(Method11DistanceCode, LowerBitCountFollowsThePosition) {
  const std::pair<std::uint32_t, unsigned> table[] = {
      {60, 0},   {63, 0},   {64, 1},   {127, 1},  {128, 2},   {255, 2},   {256, 3},   {511, 3},
      {512, 4},  {1023, 4}, {1024, 5}, {2047, 5}, {2048, 6},  {4095, 6},  {4096, 7},  {65535, 7},
      {65536 + 100, 7},
  };
  for (const auto& [q, d] : table) EXPECT_EQ(lowerBitCount(q), d) << "q " << q;
}

// ---------------------------------------------------------------------------
// The layout and the small streams.

TEST(Method11Decoder, InterfaceAndBegin) {
  // The work area's size and layout are held by the header's static_asserts;
  // here, that both walks report that size and begin's starting state.
  const MethodDecoder* d = decoder();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->workAreaSize(), sizeof(WorkArea));
  EXPECT_EQ(plainWalkDecoder()->workAreaSize(), sizeof(WorkArea));
  Work work;
  EXPECT_EQ(work.area().resumeState, 0);
  EXPECT_EQ(work.area().bitsHeld, 0);
  EXPECT_EQ(work.area().heldCount, 0);
  EXPECT_EQ(work.area().nodeCount, 0);
  EXPECT_EQ(work.area().outputPosition, 60);
  EXPECT_EQ(decoderForMethod(11), d);
}

TEST(Method11Decoder, TwoLiteralsAndEnd) {
  const Decoded r = decodeWhole({0x02, 0x00, 0x09, 0x43, 0x04, 0x12});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.output, text("AA"));
  EXPECT_EQ(r.consumed, 6u);
}

TEST(Method11Decoder, MatchBeforeTheStartCopiesSpaces) {
  const Decoded r = decodeWhole({0x02, 0x00, 0x09, 0x03, 0x05, 0x42});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.output, text("   "));
}

TEST(Method11Decoder, EmptyMemberFinishesAtOnce) {
  Work work;
  std::uint16_t inCount = 0, outCount = 4096;
  std::uint8_t out[4096];
  EXPECT_EQ(step(nullptr, &inCount, out, &outCount, work.block.data(), 1), 1);
  EXPECT_EQ(inCount, 0);
  EXPECT_EQ(outCount, 0);
}

TEST(Method11Decoder, InputEndingInsideTheTreeFinishesHavingConsumedIt) {
  const Bytes stream = {0x02, 0x00, 0x09, 0x43};
  for (std::size_t cut = 1; cut <= stream.size(); ++cut) {
    const Decoded r = decodeWhole(Bytes(stream.begin(), stream.begin() + cut));
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.consumed, cut);
    EXPECT_TRUE(r.output.empty());
  }
}

TEST(Method11Decoder, NodeCountOf629IsAcceptedAnd630EndsTheMember) {
  // 629 entries: 627 unused leaves, then the root pair: 0 -> 'B', 1 -> end.
  BitWriter bits;
  bits.put(629, 16);
  bits.put(10, 8);
  for (int i = 0; i < 627; ++i) bits.put(629 + 'A', 10);
  bits.put(629 + 'B', 10);
  bits.put(629 + kEndSymbol, 10);
  bits.put(0b10, 2);  // 'B', end
  const Decoded accepted = decodeWhole(bits.bytes());
  EXPECT_TRUE(accepted.finished);
  EXPECT_EQ(accepted.output, text("B"));

  const Decoded refused = decodeWhole({0x76, 0x02, 0x0A, 0x00, 0x00, 0x00, 0x00});
  EXPECT_TRUE(refused.finished);
  EXPECT_EQ(refused.consumed, 2u);
  EXPECT_TRUE(refused.output.empty());
}

TEST(Method11Decoder, RoomEqualToThePendingMatchWaits) {
  StreamBuilder b({'x', 10 + 254, kEndSymbol});
  b.literal('x').match(10, 1).end();
  Work work;
  std::uint8_t out[64];
  std::uint16_t inCount = static_cast<std::uint16_t>(b.bytes().size()), outCount = 11;
  EXPECT_EQ(step(b.bytes().data(), &inCount, out, &outCount, work.block.data(), 1), 0);
  EXPECT_EQ(outCount, 1);
  EXPECT_EQ(work.area().resumeState, static_cast<std::uint8_t>(State::AwaitRoom));
  EXPECT_EQ(work.area().heldValue, 10);
  const std::uint16_t used = inCount;
  inCount = static_cast<std::uint16_t>(b.bytes().size() - used);
  outCount = 12;
  EXPECT_EQ(step(b.bytes().data() + used, &inCount, out, &outCount, work.block.data(), 1), 1);
  EXPECT_EQ(std::string(out, out + outCount), std::string(10, 'x'));
}

TEST(Method11Decoder, MatchWaitingForLowerBitsTestsTheNewRoomAgain) {
  // An 8-bit upper part leaves the lower bits short when the lookahead held
  // exactly 8 bits; the literal counts shift the alignment until it happens.
  bool sawWait = false;
  for (int literals = 68; literals < 84; ++literals) {
    StreamBuilder b({'a', 200 + 254, kEndSymbol});
    for (int i = 0; i < literals; ++i) b.literal('a');
    b.match(200, 250).end();  // two lower bits, upper symbol 62
    const Bytes expected = decodeWhole(b.bytes()).output;
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(literals) + 200);
    Work work;
    Bytes output;
    std::vector<std::uint8_t> out(512);
    std::size_t position = 0;
    std::uint8_t done = 0;
    bool shrunk = false;
    for (int calls = 0; calls < 1000 && done == 0; ++calls) {
      const bool waiting = work.area().resumeState == static_cast<std::uint8_t>(State::AwaitLowerBits);
      std::uint16_t inCount = position < b.bytes().size() ? 1 : 0;
      std::uint16_t outCount = waiting && !shrunk ? 150 : 201;
      const std::uint16_t room = outCount;
      const std::uint8_t last = position + inCount >= b.bytes().size() ? 1 : 0;
      done = step(b.bytes().data() + position, &inCount, out.data(), &outCount, work.block.data(), last);
      ASSERT_LE(outCount, room);
      if (waiting && !shrunk) {
        shrunk = sawWait = true;
        EXPECT_EQ(done, 0);
        EXPECT_EQ(inCount, 0);
        EXPECT_EQ(outCount, 0);
      }
      position += inCount;
      output.insert(output.end(), out.begin(), out.begin() + outCount);
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(output, expected) << literals << " literals";
  }
  EXPECT_TRUE(sawWait);
}

TEST(Method11Decoder, LiteralFillingTheRoomEndsTheCall) {
  const Bytes stream = {0x02, 0x00, 0x09, 0x43, 0x04, 0x12};
  Work work;
  std::uint8_t out[4];
  std::uint16_t inCount = 6, outCount = 1;
  EXPECT_EQ(step(stream.data(), &inCount, out, &outCount, work.block.data(), 1), 0);
  EXPECT_EQ(outCount, 1);
  EXPECT_EQ(work.area().resumeState, static_cast<std::uint8_t>(State::AfterLiteral));
  EXPECT_EQ(work.area().outputPosition, 61);
  const std::uint16_t used = inCount;
  inCount = static_cast<std::uint16_t>(6 - used);
  outCount = 4;
  EXPECT_EQ(step(stream.data() + used, &inCount, out, &outCount, work.block.data(), 1), 1);
  EXPECT_EQ(outCount, 1);
  EXPECT_EQ(out[0], 'A');
}

TEST(Method11Decoder, DistanceOf8192InACallsFirstItemReadsTheOldestWindowByte) {
  StreamBuilder b({'a', 'b', 3 + 254, kEndSymbol});
  b.literal('b');
  for (int i = 1; i < 8192; ++i) b.literal('a');
  b.match(3, 8192).end();
  Work work;
  Bytes out(8192);
  std::uint16_t inCount = static_cast<std::uint16_t>(b.bytes().size()), outCount = 8192;
  ASSERT_EQ(step(b.bytes().data(), &inCount, out.data(), &outCount, work.block.data(), 1), 0);
  ASSERT_EQ(outCount, 8192);
  EXPECT_EQ(work.area().window[0], 'b');
  const std::uint16_t used = inCount;
  inCount = static_cast<std::uint16_t>(b.bytes().size() - used);
  outCount = 600;
  ASSERT_EQ(step(b.bytes().data() + used, &inCount, out.data(), &outCount, work.block.data(), 1), 1);
  EXPECT_EQ(std::string(out.begin(), out.begin() + outCount), "baa");
}

TEST(Method11Decoder, LowerBitsStartAfterFourBytesAndReachSevenAfter4036) {
  // One byte, then matches at distance 1; the lower-bit count of each is
  // implied by the position, so a wrong count desynchronises what follows.
  StreamBuilder b({'z', 3 + 254, 255 + 254, kEndSymbol});
  b.literal('z').match(3, 1);        // 1 byte before: d 0
  b.match(3, 4);                     // 4 before: d 1
  while (b.produced() + 255 < 4036) b.match(255, 1);
  b.match(3, 2);
  while (b.produced() < 4036) b.literal('z');
  b.match(3, 8192).match(3, 1).end();  // 4036 before: d 7, reaching spaces
  const Decoded r = decodeWhole(b.bytes());
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.output.size(), b.produced());
  EXPECT_EQ(std::string(r.output.end() - 6, r.output.end() - 3), "   ");
  EXPECT_EQ(std::string(r.output.end() - 3, r.output.end()), "   ");
}

TEST(Method11Decoder, MatchAtDistanceOneRepeatsThePreviousByte) {
  StreamBuilder b({'q', 200 + 254, kEndSymbol});
  b.literal('q').match(200, 1).end();
  const Decoded r = decodeWhole(b.bytes());
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.output, Bytes(201, 'q'));
}

TEST(Method11Decoder, EntrySpanningThreeBytes) {
  // Width 13: the second entry takes bits 37..49, bytes 4, 5 and 6.
  StreamBuilder b({'A', kEndSymbol}, 13);
  b.literal('A').literal('A').end();
  const Decoded r = decodeWhole(b.bytes());
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.output, text("AA"));
  // And with the entry bytes arriving one per call.
  const Decoded bytewise = drive(
      b.bytes(), [] { return std::size_t{1}; }, [] { return std::size_t{501}; });
  EXPECT_EQ(bytewise.output, text("AA"));
}

// ---------------------------------------------------------------------------
// Input that ends early, and zero fill.

TEST(Method11Decoder, ZeroFillCompletesAMatchAcrossARoomWait) {
  // The lookahead of the match runs past the last byte; the call then waits
  // for room, and the next call must still know which bits were fill.
  const Bytes stream = {0x02, 0x00, 0x09, 0x03, 0x05, 0x42};
  Work work;
  std::uint8_t out[8];
  std::uint16_t inCount = 6, outCount = 3;
  EXPECT_EQ(step(stream.data(), &inCount, out, &outCount, work.block.data(), 1), 0);
  EXPECT_EQ(inCount, 6);
  EXPECT_EQ(outCount, 0);
  EXPECT_EQ(work.area().resumeState, static_cast<std::uint8_t>(State::AwaitRoom));
  inCount = 0;
  outCount = 8;
  EXPECT_EQ(step(stream.data() + 6, &inCount, out, &outCount, work.block.data(), 1), 1);
  EXPECT_EQ(std::string(out, out + outCount), "   ");
}

TEST(Method11Decoder, ZeroFillNeverFeedsACode) {
  // A damaged member whose all-zero codeword is a match: once the input has
  // ended, zero fill would select the match again and again. The member ends
  // when a code would read fill: here after the real zero bits are used.
  const Bytes stream = {0x02, 0x00, 0x09, 0x03, 0x05, 0x00};
  const Decoded whole = drive(
      stream, [&] { return stream.size(); }, [] { return std::size_t{4096}; }, 100);
  EXPECT_TRUE(whole.finished);
  EXPECT_EQ(whole.output, text("      "));
  const Decoded split = drive(
      stream, [] { return std::size_t{1}; }, [] { return std::size_t{501}; }, 100);
  EXPECT_TRUE(split.finished);
  EXPECT_EQ(split.output, whole.output);
}

// ---------------------------------------------------------------------------
// Trees that no well-formed stream holds.

TEST(Method11Decoder, MalformedTreesEndTheMemberInsideTheTables) {
  struct Case {
    const char* name;
    Bytes stream;
  };
  std::vector<Case> cases = {
      {"nodeCount 0", {0x00, 0x00, 0x09, 0xFF, 0xFF}},
      {"nodeCount 1", {0x01, 0x00, 0x09, 0xFF, 0xFF}},
      {"entryWidth 0", {0x02, 0x00, 0x00, 0xFF, 0xFF}},
      {"entryWidth 17", {0x02, 0x00, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  auto tree = [](std::vector<std::uint32_t> entries, unsigned width, std::size_t padding) {
    BitWriter bits;
    bits.put(static_cast<std::uint32_t>(entries.size()), 16);
    bits.put(width, 8);
    for (std::uint32_t e : entries) bits.put(e, width);
    for (std::size_t i = 0; i < padding; ++i) bits.put(0x5A, 8);
    return bits.bytes();
  };
  cases.push_back({"pointer at the last entry", tree({1, 258}, 9, 4)});
  cases.push_back({"root points at itself", tree({2, 2, 2, 2}, 9, 1000)});
  cases.push_back({"symbol 510", tree({2 + 510, 2 + 510}, 10, 4)});
  cases.push_back({"symbol 65533", tree({0xFFFF, 0xFFFF}, 16, 4)});
  std::vector<std::uint32_t> wide(629, 628 + 0);  // pointers at the last entry everywhere
  cases.push_back({"629 entries pointing at 628", tree(wide, 10, 8)});
  for (const Case& c : cases) {
    const Decoded r = drive(
        c.stream, [] { return std::size_t{3}; }, [] { return std::size_t{501}; }, 10000);
    EXPECT_TRUE(r.finished) << c.name;
    EXPECT_LE(r.output.size(), 0u) << c.name;
  }
}

TEST(Method11Decoder, RandomBytesAlwaysEndWithBoundedOutput) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 3000; ++round) {
    Bytes stream(1 + rng() % 300);
    for (auto& byte : stream) byte = static_cast<std::uint8_t>(rng());
    // Small trees are the interesting ones: give most rounds a plausible head.
    if (round % 4 != 0) {
      stream[0] = static_cast<std::uint8_t>(2 + rng() % 12);
      if (stream.size() > 1) stream[1] = 0;
      if (stream.size() > 2) stream[2] = static_cast<std::uint8_t>(1 + rng() % 12);
    }
    const Decoded r = drive(
        stream, [&] { return std::size_t{1 + rng() % 8}; }, [&] { return std::size_t{256 + rng() % 300}; },
        100000);
    ASSERT_TRUE(r.finished) << "round " << round;
    // Every bit yields at most one item of at most 255 bytes.
    ASSERT_LE(r.output.size(), stream.size() * 8 * 255 + 255) << "round " << round;
  }
}

TEST(Method11Decoder, AWorkAreaThatBeginDidNotPrepareStaysInside) {
  // Not a case the driver makes: held fields of any value, over a table in
  // the form the entry reader writes (pointers below 628, or leaves), may not
  // lead a read or write outside the tables, the window or the buffers.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> block(kWorkAreaBytes);
  Bytes input(64);
  std::vector<std::uint8_t> out(600);
  for (int round = 0; round < 4000; ++round) {
    for (std::size_t i = kWindowSize; i < kWorkAreaSize; ++i) block[i] = static_cast<std::uint8_t>(rng());
    WorkArea& w = *reinterpret_cast<WorkArea*>(block.data());
    for (auto& e : w.nodeTable) {
      e = rng() % 2 ? static_cast<std::uint16_t>(rng() % 628) : static_cast<std::uint16_t>(0x8000 | rng());
    }
    w.resumeState = static_cast<std::uint8_t>(rng() % 10);
    if (rng() % 2) w.nodeCount = static_cast<std::uint16_t>(2 + rng() % 628);
    if (rng() % 2) w.heldValue = static_cast<std::uint16_t>(rng() % 300);
    if (rng() % 2) w.heldCount = static_cast<std::uint16_t>(rng() % 2048);
    if (rng() % 2) w.bitsHeld = static_cast<std::uint8_t>(rng() % 16);
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    for (int call = 0; call < 50; ++call) {
      std::uint16_t inCount = static_cast<std::uint16_t>(rng() % input.size());
      std::uint16_t outCount = static_cast<std::uint16_t>(1 + rng() % out.size());
      const std::uint16_t room = outCount;
      const std::uint8_t done = step(input.data(), &inCount, out.data(), &outCount, block.data(), rng() % 2);
      ASSERT_LE(outCount, room);
      if (done == 1) break;
    }
  }
}

// ---------------------------------------------------------------------------
// Resumption: any split of the input and any room above the longest match
// yields the bytes of one call.

struct Member {
  Bytes stream;
  Bytes expected;
  unsigned longest = 0;
};

// A random member over a small alphabet, with matches that reach back as far
// as their position allows, before the start included.
Member randomMember(std::mt19937& rng, std::size_t items) {
  const unsigned alphabet = 2 + rng() % 20;
  const unsigned longest = 3 + rng() % 253;
  std::vector<unsigned> symbols;
  for (unsigned i = 0; i < alphabet; ++i) symbols.push_back('a' + i);
  std::vector<unsigned> lengths = {3, longest};
  for (int i = 0; i < 6; ++i) lengths.push_back(3 + rng() % (longest - 2));
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  for (unsigned l : lengths) symbols.push_back(l + 254);
  symbols.push_back(kEndSymbol);
  std::shuffle(symbols.begin(), symbols.end(), rng);
  StreamBuilder b(symbols);
  Member m;
  m.longest = longest;
  for (std::size_t i = 0; i < items; ++i) {
    if (rng() % 3 == 0) {
      const auto c = static_cast<std::uint8_t>('a' + rng() % alphabet);
      b.literal(c);
      m.expected.push_back(c);
    } else {
      const unsigned length = lengths[rng() % lengths.size()];
      const unsigned limit = 64u << lowerBitCount(static_cast<std::uint32_t>(60 + m.expected.size()));
      const unsigned distance = 1 + rng() % (rng() % 4 == 0 ? limit : std::min(limit, 40u));
      b.match(length, distance);
      for (unsigned k = 0; k < length; ++k) {
        const std::size_t n = m.expected.size();
        m.expected.push_back(distance > n ? ' ' : m.expected[n - distance]);
      }
    }
  }
  b.end();
  m.stream = b.bytes();
  return m;
}

TEST(Method11Decoder, RandomSplitsAndRoomsYieldTheSameBytes) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 60; ++round) {
    const Member m = randomMember(rng, 20 + rng() % 400);
    const Decoded whole = decodeWhole(m.stream);
    ASSERT_TRUE(whole.finished);
    ASSERT_EQ(whole.output, m.expected) << "round " << round;
    const std::size_t maxPiece = 1 + rng() % 64;
    const Decoded split = drive(
        m.stream, [&] { return std::size_t{1 + rng() % maxPiece}; },
        [&] { return std::size_t{m.longest + 1 + rng() % (4097 - m.longest - 1)}; });
    ASSERT_TRUE(split.finished) << "round " << round;
    ASSERT_EQ(split.output, m.expected) << "round " << round;
    ASSERT_EQ(split.consumed, m.stream.size()) << "round " << round;
    const Decoded tight = drive(
        m.stream, [&] { return std::size_t{1}; }, [&] { return std::size_t{m.longest + 1}; });
    ASSERT_EQ(tight.output, m.expected) << "round " << round;
  }
}

TEST(Method11Decoder, CodesLongerThanTheLookupGoOnOneBitAStep) {
  // A comb of 40 symbols: codes of 1 to 39 bits, most of them longer than
  // one lookup, walked to their end across pieces of any size.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<unsigned> symbols;
  for (unsigned i = 0; i < 30; ++i) symbols.push_back('A' + i);
  for (unsigned l = 3; l < 12; ++l) symbols.push_back(l + 254);
  symbols.push_back(kEndSymbol);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(symbols.begin(), symbols.end(), rng);
    StreamBuilder b(symbols, 0, true);
    Bytes expected;
    for (int i = 0; i < 300; ++i) {
      if (rng() % 2 == 0) {
        const auto c = static_cast<std::uint8_t>('A' + rng() % 30);
        b.literal(c);
        expected.push_back(c);
      } else {
        const unsigned length = 3 + rng() % 9;
        const unsigned distance = 1 + rng() % 50;
        b.match(length, distance);
        for (unsigned k = 0; k < length; ++k) {
          const std::size_t n = expected.size();
          expected.push_back(distance > n ? ' ' : expected[n - distance]);
        }
      }
    }
    b.end();
    const Decoded whole = decodeWhole(b.bytes());
    ASSERT_TRUE(whole.finished);
    ASSERT_EQ(whole.output, expected) << "round " << round;
    const Decoded split = drive(
        b.bytes(), [&] { return std::size_t{1 + rng() % 5}; }, [&] { return std::size_t{12 + rng() % 40}; });
    ASSERT_TRUE(split.finished);
    ASSERT_EQ(split.output, expected) << "round " << round;
  }
}

TEST(Method11Decoder, EverySplitOfASmallMemberYieldsTheSameBytes) {
  // Literals, a match whose distance straddles a byte, the end: every way of
  // cutting its bytes into pieces, at the smallest room and a large one.
  StreamBuilder b({'a', 'b', 'c', 3 + 254, 5 + 254, kEndSymbol});
  b.literal('a').literal('b').match(5, 2).literal('c').match(3, 7).literal('a').end();
  const Bytes& stream = b.bytes();
  const Bytes expected = decodeWhole(stream).output;
  ASSERT_EQ(std::string(expected.begin(), expected.end()), "abababacbaba");
  // Every pair of cut points (equal ones make two pieces, none at all one).
  for (std::size_t first = 0; first <= stream.size(); ++first) {
    for (std::size_t second = first; second <= stream.size(); ++second) {
      std::vector<std::size_t> sizes = {first, second - first, stream.size() - second};
      sizes.erase(std::remove(sizes.begin(), sizes.end(), std::size_t{0}), sizes.end());
      for (std::size_t room : {std::size_t{6}, std::size_t{4096}}) {
        std::size_t next = 0;
        const Decoded r = drive(
            stream, [&] { return next < sizes.size() ? sizes[next++] : std::size_t{1}; }, [&] { return room; });
        ASSERT_TRUE(r.finished) << "cuts " << first << ", " << second;
        ASSERT_EQ(r.output, expected) << "cuts " << first << ", " << second << " room " << room;
      }
    }
  }
  const Decoded bytewise = drive(
      stream, [] { return std::size_t{1}; }, [] { return std::size_t{6}; });
  EXPECT_EQ(bytewise.output, expected);
}

}  // namespace
}  // namespace sfx::method11
