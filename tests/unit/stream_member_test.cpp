// The member stream driver with decoders that misbehave on purpose, and one
// that checks what the driver offers it.
#include "control/stream_member.h"

#include <gtest/gtest.h>

#include <cstring>

#include "control/crc16.h"
#include "control/memory_setup.h"
#include "support/test_support.h"
#include "unit/in_process_run.h"

namespace sfx::test {
namespace {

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
  // `decoder`, into OUT.BIN; returns the driver's result.
  int stream(const MethodDecoder& decoder, const std::vector<std::uint8_t>& packed,
             const std::vector<std::uint8_t>& expected) {
    writeFile(dir_ / "member.bin", stringOf(packed));
    Handle in = kNoHandle;
    EXPECT_EQ(platform_->openForReading(SystemPath((dir_ / "member.bin").c_str()), in), 0);
    run_->memberHandle = in;
    run_->header = MemberHeader{};
    run_->header.method = 11;
    run_->header.packedSize = static_cast<std::uint32_t>(packed.size());
    run_->header.unpackedSize = static_cast<std::uint32_t>(expected.size());
    run_->header.crc = crc16Update(0, expected.size(), expected.data());
    EXPECT_EQ(platform_->createOutput({SystemPath(dir_.path().c_str()), LogicPath("OUT.BIN")}, run_->outputHandle), 0);
    const int result = streamMember(*run_, &decoder);
    platform_->finishOutput(run_->outputHandle, result == 1);
    platform_->close(in);
    return result;
  }
  std::string console() {
    platform_->flushConsole();
    return readAll(console_);
  }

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
  EXPECT_EQ(run_->exitCode.value, 1);
  EXPECT_NE(console().find("CRC mismatch, file damaged.\r\n"), std::string::npos);
}

TEST_F(StreamMemberTest, ADecoderThatMakesNoProgressIsDamage) {
  const MethodDecoder stuck{probeSize, probeBegin, stuckStep};
  EXPECT_EQ(stream(stuck, {}, {}), 0);
  EXPECT_EQ(stream(stuck, {1, 2}, {}), 0);
  EXPECT_EQ(run_->exitCode.value, 1);
}

}  // namespace
}  // namespace sfx::test
