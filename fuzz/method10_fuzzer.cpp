// Method-10 step under any input splits and any room from 1 to 4096 bytes,
// from a work area full of garbage (begin leaves the entry tables as they
// are), against the plain replacement scan at ease. Input layout and checks:
// decoder_harness.h.
#include "decoder_harness.h"
#include "decoders/method10_decoder.h"

namespace {

// Small rooms one by one (1..200), then steps up to 4096.
std::uint16_t roomOf(std::uint8_t b) {
  if (b < 200) return static_cast<std::uint16_t>(b + 1);
  if (b == 255) return 4096;
  return static_cast<std::uint16_t>(200 + (b - 200) * 70);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return sfx::fuzz::fuzzDecoder(*sfx::method10::decoder(), {roomOf, sfx::kWorkAreaBytes, sfx::method10::plainScanDecoder()}, data, size);
}
