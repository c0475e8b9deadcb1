// The encoders kept from member to member, and their faster forms, against
// the plain ones: the same bytes whatever came before, whatever form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoders/method11_decoder.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"

namespace sfx::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::string name;
  Bytes data;
};

// Members unlike one another, so that one leaves in the tables what would
// mislead the next: words, long repeats, bytes of every value, runs.
std::vector<Sample> samples() {
  std::mt19937 rng(2718);
  std::vector<Sample> s;
  s.push_back({"empty", {}});
  s.push_back({"one byte", {0x41}});
  {
    const char* words[] = {"alpha ", "beta ", "gamma\r\n", "delta ", "epsilon ", "zeta "};
    Bytes text;
    while (text.size() < 40000) {
      for (char c : std::string(words[rng() % 6])) text.push_back(static_cast<std::uint8_t>(c));
    }
    s.push_back({"words", text});
  }
  {
    // A block repeated whole: matches of the longest length, taken whole.
    Bytes block(3000);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng() % 16);
    Bytes repeated;
    for (int i = 0; i < 12; ++i) repeated.insert(repeated.end(), block.begin(), block.end());
    s.push_back({"repeats past the longest match", repeated});
  }
  {
    Bytes random(20000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    s.push_back({"random", random});
  }
  s.push_back({"run", Bytes(70000, 0x90)});
  {
    // More than 7935 strings: the method-10 dictionary fills and entries
    // are overwritten.
    Bytes mixed;
    for (int i = 0; i < 90000; ++i) mixed.push_back(static_cast<std::uint8_t>((rng() % 5) * 37 + (i % 3)));
    s.push_back({"full dictionary", mixed});
  }
  return s;
}

// A method-11 stream decoded in one call with ample room.
Bytes decoded(const Bytes& stream) {
  std::vector<std::uint8_t> work(kWorkAreaBytes);
  method11::begin(work.data());
  Bytes out;
  std::size_t at = 0;
  for (int calls = 0; calls < 1000000; ++calls) {
    std::uint8_t room[4096];
    std::uint16_t inCount = static_cast<std::uint16_t>(std::min<std::size_t>(stream.size() - at, 65535));
    std::uint16_t outCount = sizeof room;
    const std::uint8_t last = at + inCount == stream.size() ? 1 : 0;
    const std::uint8_t done = method11::step(stream.data() + at, &inCount, room, &outCount, work.data(), last);
    out.insert(out.end(), room, room + outCount);
    at += inCount;
    if (done == 1) break;
  }
  return out;
}

TEST(EncoderReuse, Method11GivesEachMemberWhatAFreshEncoderGives) {
  const std::vector<Sample> all = samples();
  Method11Encoder encoder;
  // Forward, then backward, so every sample follows others of every kind.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      const Sample& s = all[round == 0 ? k : all.size() - 1 - k];
      EXPECT_EQ(encoder.encode(s.data.data(), s.data.size()), encodeMethod11(s.data.data(), s.data.size()))
          << s.name << " in round " << round;
    }
  }
}

TEST(EncoderReuse, Method11KeptMatchesGiveTheBytesOfMatchesSearchedEachPass) {
  Method11Encoder kept, searched;
  for (const Sample& s : samples()) {
    EXPECT_EQ(kept.encode(s.data.data(), s.data.size(), Method11Encoder::MatchReuse::WhenSmall),
              searched.encode(s.data.data(), s.data.size(), Method11Encoder::MatchReuse::Never))
        << s.name;
  }
}

TEST(EncoderReuse, Method11PackedHardDecodesToTheDataAndFromAnyFormOfTheLists) {
  Method11Encoder kept, searched;
  for (const Sample& s : samples()) {
    const std::vector<std::uint8_t> hard =
        kept.encode(s.data.data(), s.data.size(), Method11Encoder::MatchReuse::WhenSmall, Method11Encoder::Effort::Hard);
    EXPECT_EQ(hard, searched.encode(s.data.data(), s.data.size(), Method11Encoder::MatchReuse::Never,
                                    Method11Encoder::Effort::Hard))
        << s.name;
    EXPECT_EQ(decoded(hard), s.data) << s.name;
  }
}

TEST(EncoderReuse, Method11GivesTheSameBytesWithEightLanesAsWithFour) {
  if (Method11Encoder::widestLanes() != Method11Encoder::Lanes::Eight) GTEST_SKIP() << "the processor has no AVX2";
  Method11Encoder four(Method11Encoder::Lanes::Four), eight(Method11Encoder::Lanes::Eight);
  for (const Sample& s : samples()) {
    for (const auto reuse : {Method11Encoder::MatchReuse::WhenSmall, Method11Encoder::MatchReuse::Never}) {
      for (const auto effort : {Method11Encoder::Effort::Usual, Method11Encoder::Effort::Hard}) {
        EXPECT_EQ(four.encode(s.data.data(), s.data.size(), reuse, effort),
                  eight.encode(s.data.data(), s.data.size(), reuse, effort))
            << s.name << (reuse == Method11Encoder::MatchReuse::Never ? ", searched each pass" : ", kept")
            << (effort == Method11Encoder::Effort::Hard ? ", hard" : "");
      }
    }
  }
}

TEST(EncoderReuse, Method10GivesEachMemberWhatAFreshEncoderGives) {
  const std::vector<Sample> all = samples();
  Method10Encoder encoder;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      const Sample& s = all[round == 0 ? k : all.size() - 1 - k];
      Bytes out;
      Method10Stats reused, fresh;
      ASSERT_TRUE(encoder.encode(s.data.data(), s.data.size(), SIZE_MAX, out, &reused)) << s.name;
      EXPECT_EQ(out, encodeMethod10(s.data.data(), s.data.size(), &fresh)) << s.name << " in round " << round;
      EXPECT_EQ(reused.replacements, fresh.replacements) << s.name;
    }
  }
}

TEST(EncoderReuse, Method10StagesAsItCodesTheBytesOfTheWholeStage) {
  // The run-length stage made run by run as the coder reads it gives the
  // stream of the stage made whole first: long runs of markers (escaped in
  // pieces), runs past 255 and past the 64 KB the coder lets go at once.
  std::vector<Sample> all = samples();
  Bytes runs;
  for (std::size_t n : {5000u, 4096u, 4097u, 1u, 70000u}) runs.insert(runs.end(), n, 0x90);
  for (std::size_t n : {300u, 256u, 255u, 254u, 4u, 3u, 100000u}) runs.insert(runs.end(), n, 0x41);
  all.push_back({"runs of markers and of bytes", runs});
  for (const Sample& s : all) {
    const Bytes staged = runLengthStage(s.data.data(), s.data.size());
    EXPECT_EQ(encodeMethod10(s.data.data(), s.data.size()), encodeMethod10Staged(staged.data(), staged.size()))
        << s.name;
  }
}

TEST(EncoderReuse, Method10StopsOnlyWhenItIsLongerThanTheLimit) {
  Method10Encoder encoder;
  for (const Sample& s : samples()) {
    const Bytes whole = encodeMethod10(s.data.data(), s.data.size());
    Bytes out;
    // At its own size it fits, byte for byte; a byte less and it does not.
    EXPECT_TRUE(encoder.encode(s.data.data(), s.data.size(), whole.size(), out)) << s.name;
    EXPECT_EQ(out, whole) << s.name;
    EXPECT_FALSE(encoder.encode(s.data.data(), s.data.size(), whole.size() - 1, out)) << s.name;
    // The encoder is not left astray by a member it gave up on.
    ASSERT_TRUE(encoder.encode(s.data.data(), s.data.size(), SIZE_MAX, out)) << s.name;
    EXPECT_EQ(out, whole) << s.name;
  }
}

TEST(EncoderReuse, Method10StopsWithinAByteOfTheLimit) {
  // 200 KB of random bytes pack to more than they hold; with a limit of half
  // of them, method 10 stops as the output passes it.
  std::mt19937 rng(5);
  Bytes random(200000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  Method10Encoder encoder;
  Bytes out;
  EXPECT_FALSE(encoder.encode(random.data(), random.size(), random.size() / 2, out));
  EXPECT_GT(out.size(), random.size() / 2);
  EXPECT_LE(out.size(), random.size() / 2 + 3);
}

}  // namespace
}  // namespace sfx::tool
