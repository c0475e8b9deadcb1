/*
 * Allocates the run's memory in a fixed order: work area, input buffer, output buffer. Each buffer
 * is sized from the largest block free at that moment, so the order decides the sizes. The first
 * failure is reported and ends the set-up.
 */
#include "control/memory_setup.h"

#include "control/console.h"
#include "decoders/method_decoder.h"

namespace sfx {

namespace {

// Paragraphs of the divided share that stay free behind each buffer.
constexpr std::uint32_t kReserveParagraphs = 375;
constexpr std::uint32_t kMinParagraphs = 64;     // 1024 bytes
// 127 times 32, so capping keeps the rounding, and the byte size still fits 16 bits; 4096
// paragraphs would wrap to 0.
constexpr std::uint32_t kMaxParagraphs = 4064;   // 65024 bytes

}  // namespace

Buffer allocateBuffer(RunState& run, std::uint32_t divisor) {
  const std::uint32_t largest = run.sys.largestFreeBlock();
  const std::uint32_t share = largest / divisor;
  if (share < kReserveParagraphs) {
    reportNoMemory(run);
    return {nullptr, 0};
  }
  // The check above keeps this from wrapping below zero. A share of 1000 leaves 625, rounded down
  // to 608 paragraphs, or 9728 bytes.
  std::uint32_t n = (share - kReserveParagraphs) & ~31u;
  if (n < kMinParagraphs) {
    reportNoMemory(run);
    return {nullptr, 0};
  }
  if (n > kMaxParagraphs) n = kMaxParagraphs;
  auto* block = static_cast<std::uint8_t*>(run.sys.allocate(n));
  if (block == nullptr) {
    reportNoMemory(run);
    return {nullptr, 0};
  }
  return {block, static_cast<std::uint16_t>(n * 16)};
}

bool setUpMemory(RunState& run) {
  const std::uint32_t workParagraphs = (kWorkAreaBytes + 15u) / 16u;
  run.workArea = run.sys.allocate(workParagraphs);
  if (run.workArea == nullptr) {
    reportNoMemory(run);
    return false;
  }
  Buffer input = allocateBuffer(run, 2);
  if (input.size == 0) return false;
  run.inputBuffer = input.block;
  run.inputSize = input.size;
  Buffer output = allocateBuffer(run, 1);
  if (output.size == 0) return false;
  run.outputBuffer = output.block;
  run.outputSize = output.size;
  return true;
}

}  // namespace sfx
