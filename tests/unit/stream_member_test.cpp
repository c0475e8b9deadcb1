// The member stream driver with decoders that misbehave on purpose, and one
// that checks what the driver offers it.
#include "control/stream_member.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "control/crc16.h"
#include "control/memory_setup.h"
#include "decoders/method10_decoder.h"
#include "decoders/method11_decoder.h"
#include "support/test_support.h"
#include "unit/hostile_streams.h"
#include "unit/in_process_run.h"

namespace sfx::test {
namespace {

namespace fs = std::filesystem;

// What the test decoders keep in the work area.
struct Probe {
  std::uint32_t calls;
  std::uint32_t smallestRoom;
  std::uint32_t largestRoom;
  std::uint32_t consumedTotal;
};

Probe& probeOf(void* work) { return *static_cast<Probe*>(work); }

std::uint16_t probeSize() { return sizeof(Probe); }
void probeBegin(void* work) {
  std::memset(work, 0, sizeof(Probe));
  probeOf(work).smallestRoom = 0xFFFFFFFF;
}

// Copies input to output a little at a time (at most 3000 bytes a call, so
// that room and input both run out now and then), finishing once the last
// input is consumed.
std::uint8_t copyStep(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                      std::uint16_t* outCount, void* work, std::uint8_t lastInput) {
  Probe& p = probeOf(work);
  ++p.calls;
  if (*outCount < p.smallestRoom) p.smallestRoom = *outCount;
  if (*outCount > p.largestRoom) p.largestRoom = *outCount;
  std::uint16_t n = *inCount < *outCount ? *inCount : *outCount;
  if (n > 3000) n = 3000;
  std::memcpy(out, in, n);
  const bool all = n == *inCount;
  *inCount = n;
  *outCount = n;
  p.consumedTotal += n;
  return (all && lastInput) ? 1 : 0;
}

// Once its input is used up it goes on writing without end, as a damaged
// stream could make a decoder do.
std::uint8_t endlessStep(const std::uint8_t*, std::uint16_t*, std::uint8_t* out, std::uint16_t* outCount,
                         void*, std::uint8_t) {
  std::memset(out, 'x', *outCount);
  return 0;
}

// Makes no progress at all.
std::uint8_t stuckStep(const std::uint8_t*, std::uint16_t* inCount, std::uint8_t*, std::uint16_t* outCount,
                       void*, std::uint8_t) {
  *inCount = 0;
  *outCount = 0;
  return 0;
}

// Writes 'A's until it has made `want` of them, then finishes, all from one
// packed byte. `begin` keeps `want`, which the test sets beforehand.
struct Producer {
  std::uint32_t want;
  std::uint32_t made;
};
Producer& producerOf(void* work) { return *static_cast<Producer*>(work); }
std::uint16_t producerSize() { return sizeof(Producer); }
void producerBegin(void* work) { producerOf(work).made = 0; }
std::uint8_t produceStep(const std::uint8_t*, std::uint16_t* inCount, std::uint8_t* out, std::uint16_t* outCount,
                         void* work, std::uint8_t) {
  Producer& p = producerOf(work);
  const std::uint32_t left = p.want - p.made;
  const std::uint16_t n = left < *outCount ? static_cast<std::uint16_t>(left) : *outCount;
  std::memset(out, 'A', n);
  p.made += n;
  *outCount = n;
  const bool done = p.made == p.want;
  *inCount = done ? 1 : 0;
  return done ? 1 : 0;
}

class StreamMemberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = std::tmpfile();
    options_.consoleOut = ::fileno(console_);
    platform_ = std::make_unique<PosixPlatform>(options_);
    run_ = std::make_unique<RunState>(*platform_);
    ASSERT_TRUE(setUpMemory(*run_));
  }
  void TearDown() override {
    run_.reset();
    platform_.reset();
    std::fclose(console_);
  }

  // Streams `packed` as a member whose CRC is that of `expected`, through
  // `decoder`, into OUT.BIN; returns 1 when the driver reports it complete,
  // else 0.
  int stream(const MethodDecoder& decoder, const std::vector<std::uint8_t>& packed,
             const std::vector<std::uint8_t>& expected) {
    return stream(&decoder, packed, crc16Update(0, expected.size(), expected.data()),
                  static_cast<std::uint32_t>(expected.size()));
  }
  // The same through `decoder` (nullptr: stored) for a member with `crc`
  // and `unpackedSize`; `report` tells how its stream ended.
  int stream(const MethodDecoder* decoder, const std::vector<std::uint8_t>& packed, std::uint16_t crc,
             std::uint32_t unpackedSize) {
    writeFile(dir_ / "member.bin", stringOf(packed));
    Handle in = kNoHandle;
    EXPECT_EQ(platform_->openForReading(SystemPath((dir_ / "member.bin").c_str()), in), 0);
    run_->memberHandle = in;
    run_->header = MemberHeader{};
    run_->header.method = decoder ? 11 : 2;
    run_->header.packedSize = static_cast<std::uint32_t>(packed.size());
    run_->header.unpackedSize = unpackedSize;
    run_->header.crc = crc;
    EXPECT_EQ(platform_->createOutput({SystemPath(dir_.path().c_str()), LogicPath("OUT.BIN")}, run_->outputHandle), 0);
    report = streamMember(*run_, decoder);
    const bool complete = report.end == StreamEnd::Complete;
    platform_->finishOutput(run_->outputHandle, complete);
    platform_->close(in);
    return complete ? 1 : 0;
  }
  std::string console() {
    platform_->flushConsole();
    return readAll(console_);
  }

  StreamReport report;
  TempDir dir_;
  std::FILE* console_ = nullptr;
  PosixPlatformOptions options_;
  std::unique_ptr<PosixPlatform> platform_;
  std::unique_ptr<RunState> run_;
};

TEST_F(StreamMemberTest, OffersAtMost4096AndMoreThan500) {
  std::vector<std::uint8_t> data(300000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
  const MethodDecoder copy{probeSize, probeBegin, copyStep};
  EXPECT_EQ(stream(copy, data, data), 1);
  EXPECT_EQ(readFile(dir_ / "OUT.BIN"), stringOf(data));
  const Probe& p = probeOf(run_->workArea);
  EXPECT_EQ(p.consumedTotal, data.size());
  EXPECT_LE(p.largestRoom, 4096u);
  EXPECT_GT(p.smallestRoom, 500u);
  EXPECT_EQ(console(), std::string(" ") + std::string(10, '\xB0') + std::string(10, '\b') +
                           std::string(10, '\xDB') + std::string(10, '\b'));
}

TEST_F(StreamMemberTest, OutputWithoutEndAfterTheInputIsDamage) {
  const MethodDecoder endless{probeSize, probeBegin, endlessStep};
  EXPECT_EQ(stream(endless, {1, 2, 3}, {1, 2, 3}), 0);
  EXPECT_EQ(report.end, StreamEnd::RunsOn);
  EXPECT_EQ(run_->exitCode.value, 1);
  EXPECT_NE(console().find("CRC mismatch, file damaged.\r\n"), std::string::npos);
}

TEST_F(StreamMemberTest, ADecoderThatMakesNoProgressIsDamage) {
  const MethodDecoder stuck{probeSize, probeBegin, stuckStep};
  EXPECT_EQ(stream(stuck, {}, {}), 0);
  EXPECT_EQ(report.end, StreamEnd::GivenUp);
  EXPECT_EQ(stream(stuck, {1, 2}, {}), 0);
  EXPECT_EQ(report.end, StreamEnd::GivenUp);
  EXPECT_EQ(run_->exitCode.value, 1);
}

TEST_F(StreamMemberTest, OutputUpToTheMostAMemberHoldsAndNotAByteMore) {
  // The CRC is the one of all the bytes: only the bound can stop the member.
  const MethodDecoder producer{producerSize, producerBegin, produceStep};
  for (const std::uint32_t size : {kMemberOutputLimit, kMemberOutputLimit + 1}) {
    SCOPED_TRACE(size);
    producerOf(run_->workArea).want = size;
    const int result = stream(&producer, {0}, crcOfAs(size), 1000);
    EXPECT_EQ(report.produced, size);
    if (size == kMemberOutputLimit) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(report.end, StreamEnd::Complete);
      EXPECT_EQ(fs::file_size(dir_ / "OUT.BIN"), size);
      fs::remove(dir_ / "OUT.BIN");
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(report.end, StreamEnd::TooLong);
      EXPECT_FALSE(fileExists(dir_ / "OUT.BIN"));
      EXPECT_EQ(run_->exitCode.value, 1);
    }
  }
}

TEST_F(StreamMemberTest, StoredMemberLargerThanAMemberHoldsIsDamage) {
  // Its last chunk is not written: the bytes stop at the bound.
  const std::vector<std::uint8_t> data(kMemberOutputLimit + 1u, 'A');
  EXPECT_EQ(stream(nullptr, data, crcOfAs(data.size()), 1000), 0);
  EXPECT_EQ(report.end, StreamEnd::TooLong);
  EXPECT_LE(report.produced, kMemberOutputLimit);
  EXPECT_FALSE(fileExists(dir_ / "OUT.BIN"));
  EXPECT_EQ(run_->exitCode.value, 1);
}

// Streams that cannot be a member's, from the real decoders, each with the CRC
// of all it would expand to: the driver stops each one early.
TEST_F(StreamMemberTest, HostileStreamsStopEarly) {
  struct Case {
    const char* what;
    const MethodDecoder* decoder;
    HostileStream stream;
    StreamEnd end;
  };
  const Case cases[] = {
      {"method 10, runs of 255", method10::decoder(), method10RunPairs(0xFF, 500), StreamEnd::TooLong},
      {"method 10, runs that repeat nothing", method10::decoder(),
       method10RunPairs(0x01, 10000, method10::kStagedLimit + 20000000u), StreamEnd::GivenUp},
      {"method 11, matches of 255", method11::decoder(), method11LongMatches(160000), StreamEnd::TooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.stream.output > kMemberOutputLimit || c.stream.staged > method10::kStagedLimit);
    run_->exitCode = ExitCode{};
    EXPECT_EQ(stream(c.decoder, c.stream.packed, crcOfAs(c.stream.output), 1000), 0);
    EXPECT_EQ(report.end, c.end);
    EXPECT_LE(report.produced, kMemberOutputLimit + std::uint32_t{kLargestOffer});
    EXPECT_FALSE(fileExists(dir_ / "OUT.BIN"));
    EXPECT_EQ(run_->exitCode.value, 1);
    EXPECT_NE(console().find("CRC mismatch, file damaged.\r\n"), std::string::npos);
    std::printf("[ bound    ] %s: %zu packed bytes, would expand to %llu, stopped at %u\n", c.what,
                c.stream.packed.size(), static_cast<unsigned long long>(c.stream.output), report.produced);
  }
}

}  // namespace
}  // namespace sfx::test
