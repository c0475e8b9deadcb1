// Method-11 step under any input splits and any room above the longest match
// (256 to 4096 bytes), from a work area full of garbage, against the plain
// walk at ease. Besides the checks of decoder_harness.h: the work area beyond
// the decoder's own bytes (its fields and the walk's lookup table) stays as
// it was. Input layout: decoder_harness.h.
#include "decoder_harness.h"
#include "decoders/method11_decoder.h"

namespace {

// A match is written only whole and is at most 255 bytes long, so the room
// starts at 256; 0 stands for exactly that, 255 for 4096.
std::uint16_t roomOf(std::uint8_t b) {
  if (b == 255) return 4096;
  return static_cast<std::uint16_t>(256 + b * 15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return sfx::fuzz::fuzzDecoder(*sfx::method11::decoder(),
                                {roomOf, sfx::method11::kWorkAreaSize, sfx::method11::plainWalkDecoder()}, data, size);
}
