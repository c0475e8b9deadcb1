// The shared body of the decoder fuzz targets.
//
// An input is laid out as
//   byte 0          n, the number of control bytes that follow
//   n bytes         control: [0] how the work area is soiled before begin,
//                   [1..2] the soiling seed, then (split, room) byte pairs,
//                   used in turn for the calls
//   the rest        the packed data of one member
//
// The target decodes the member twice: once as the driver would at its
// easiest (all remaining input and 4096 bytes of room per call), through the
// decoder's plain form where it has one, and once with the fuzzer's input
// splits and room per call. In the second run the
// bytes offered end where their heap block ends, and the room is followed by
// canary bytes and then the end of its block, so that a read past the offer
// or a write past the room is caught by the sanitizer or the canary.
// Checks, for every call: no more consumed than offered, no more written
// than the room, the canary intact, and progress (something consumed or
// written) unless the call finished or the decoder gave the stream up (a
// call that consumes and writes nothing, as the driver takes it). At the
// end: both runs produced the same bytes, and ended alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoders/method_decoder.h"

namespace sfx::fuzz {

// Output beyond this many bytes is not decoded: a damaged method-10 stream
// can expand a few kilobytes into hundreds of megabytes, which would only
// slow the search down.
inline constexpr std::size_t kOutputCap = 1 << 16;
inline constexpr std::size_t kCanaryBytes = 32;
inline constexpr std::uint8_t kCanary = 0xC5;
inline constexpr std::uint16_t kAmpleRoom = 4096;

// The harness's own loops are not worth coverage: they would only slow the
// search and feed it comparisons that say nothing about the decoder.
#define SFX_HARNESS __attribute__((no_sanitize("coverage")))

struct DecoderLimits {
  std::uint16_t (*roomOf)(std::uint8_t);  // the room a control byte stands for
  std::size_t untouchedFrom;             // work area bytes from here on must not change
  // The plain form of the decoder, which the run at ease uses when given:
  // the fast form under the fuzzer's splits must give its bytes.
  const MethodDecoder* reference = nullptr;
};

struct Outcome {
  std::vector<std::uint8_t> output;
  bool finished = false;  // the decoder returned 1
  bool givenUp = false;   // it returned 0 having consumed and written nothing
  bool ended() const { return finished || givenUp; }  // else the cap was reached
};

[[noreturn]] inline void fail(const char* what, std::size_t call) {
  std::fprintf(stderr, "decoder check failed at call %zu: %s\n", call, what);
  std::abort();
}

// Input split sizes: 0 offers all that is left, small values themselves,
// large ones steps of 64 bytes.
SFX_HARNESS inline std::size_t splitOf(std::uint8_t b, std::size_t left) {
  const std::size_t want = b == 0 ? left : b < 200 ? b : std::size_t{b - 199u} * 64;
  return want < left ? want : left;
}

// Fills the work area with garbage chosen by the fuzzer, as a block that the
// previous member (or anything else) left behind.
SFX_HARNESS inline void soil(std::uint8_t* work, std::size_t size, const std::uint8_t* control,
                 std::size_t controlSize, const std::uint8_t* packed, std::size_t packedSize) {
  const std::uint8_t mode = controlSize > 0 ? control[0] % 4 : 0;
  const std::uint8_t a = controlSize > 1 ? control[1] : 0xFF;
  const std::uint8_t b = controlSize > 2 ? control[2] : 0x01;
  switch (mode) {
    case 0:  // one byte everywhere
      std::memset(work, a, size);
      break;
    case 1: {  // a pseudo-random pattern from a 16-bit seed
      std::uint32_t x = (std::uint32_t{a} << 8 | b) * 2654435761u + 1;
      for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        work[i] = static_cast<std::uint8_t>(x);
      }
      break;
    }
    case 2:  // the two seed bytes in turn: 16-bit fields all alike
      for (std::size_t i = 0; i < size; ++i) work[i] = (i & 1) ? b : a;
      break;
    case 3:  // the packed data itself, over and over
      if (packedSize == 0) {
        std::memset(work, a, size);
      } else {
        for (std::size_t i = 0; i < size; ++i) work[i] = packed[i % packedSize];
      }
      break;
  }
}

// All remaining input and ample room in every call.
SFX_HARNESS inline Outcome decodeAtEase(const MethodDecoder& decoder, const std::uint8_t* packed,
                            std::size_t size, std::vector<std::uint8_t>& work) {
  Outcome result;
  std::vector<std::uint8_t> room(kAmpleRoom);
  decoder.begin(work.data());
  std::size_t at = 0;
  for (std::size_t call = 0;; ++call) {
    const std::size_t left = size - at;
    const std::size_t offer = left < 0xFFFF ? left : 0xFFFF;
    std::uint16_t inCount = static_cast<std::uint16_t>(offer);
    std::uint16_t outCount = kAmpleRoom;
    const std::uint8_t last = offer == left ? 1 : 0;
    const std::uint8_t done =
        decoder.step(packed + at, &inCount, room.data(), &outCount, work.data(), last);
    if (inCount > offer) fail("reference consumed more than offered", call);
    if (outCount > kAmpleRoom) fail("reference wrote past the room", call);
    at += inCount;
    result.output.insert(result.output.end(), room.begin(), room.begin() + outCount);
    if (done == 1) {
      result.finished = true;
      return result;
    }
    if (inCount == 0 && outCount == 0) {
      result.givenUp = true;
      return result;
    }
    if (result.output.size() >= kOutputCap) return result;
  }
}

// The fuzzer's splits and rooms.
SFX_HARNESS inline Outcome decodeInPieces(const MethodDecoder& decoder, const DecoderLimits& limits,
                              const std::uint8_t* packed, std::size_t size,
                              const std::uint8_t* pairs, std::size_t pairCount,
                              std::vector<std::uint8_t>& work) {
  Outcome result;
  std::vector<std::uint8_t> inBlock(0xFFFF);
  std::vector<std::uint8_t> outBlock(kAmpleRoom + kCanaryBytes, kCanary);
  decoder.begin(work.data());
  std::size_t at = 0;
  // Every call but the last consumes or writes at least one byte, and the
  // output stops at the cap: no run needs more calls than this.
  const std::size_t callLimit = size + kOutputCap + kAmpleRoom + 2;
  for (std::size_t call = 0; call < callLimit; ++call) {
    const std::uint8_t splitByte = pairCount ? pairs[2 * (call % pairCount)] : 0;
    const std::uint8_t roomByte = pairCount ? pairs[2 * (call % pairCount) + 1] : 0xFF;
    const std::size_t left = size - at;
    std::size_t offer = splitOf(splitByte, left);
    if (offer > 0xFFFF) offer = 0xFFFF;
    const std::uint8_t last = offer == left ? 1 : 0;
    const std::uint16_t room = limits.roomOf(roomByte);

    // The bytes offered end where their heap block ends, so that a read past
    // them is caught.
    std::uint8_t* in = inBlock.data() + inBlock.size() - offer;
    if (offer) std::memcpy(in, packed + at, offer);
    // The room ends where the canary begins. Stale garbage fills it: a
    // decoder that reads output of an earlier call from there, rather than
    // from its own copy, shows as a mismatch.
    std::uint8_t* out = outBlock.data() + kAmpleRoom - room;
    std::memset(out, static_cast<int>(0x5A ^ call), room);

    std::uint16_t inCount = static_cast<std::uint16_t>(offer);
    std::uint16_t outCount = room;
    const std::uint8_t done =
        decoder.step(in, &inCount, out, &outCount, work.data(), last);
    if (inCount > offer) fail("consumed more than offered", call);
    if (outCount > room) fail("reported more written than the room", call);
    for (std::size_t i = kAmpleRoom; i < outBlock.size(); ++i) {
      if (outBlock[i] != kCanary) fail("wrote past the room", call);
    }
    at += inCount;
    result.output.insert(result.output.end(), out, out + outCount);
    if (done == 1) {
      result.finished = true;
      return result;
    }
    if (inCount == 0 && outCount == 0) {
      result.givenUp = true;
      return result;
    }
    if (result.output.size() >= kOutputCap) return result;
  }
  fail("did not finish within the bounded number of calls", callLimit);
}

SFX_HARNESS inline int fuzzDecoder(const MethodDecoder& decoder, const DecoderLimits& limits,
                       const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t controlSize = data[0];
  if (controlSize > size - 1) controlSize = size - 1;
  const std::uint8_t* control = data + 1;
  const std::uint8_t* packed = control + controlSize;
  const std::size_t packedSize = size - 1 - controlSize;
  const std::uint8_t* pairs = controlSize > 3 ? control + 3 : nullptr;
  const std::size_t pairCount = controlSize > 3 ? (controlSize - 3) / 2 : 0;

  // Exactly the work area, in a block of its own: a step outside it is
  // caught by the sanitizer.
  std::vector<std::uint8_t> work(kWorkAreaBytes);
  soil(work.data(), work.size(), control, controlSize, packed, packedSize);
  const Outcome easy = decodeAtEase(limits.reference ? *limits.reference : decoder, packed, packedSize, work);

  soil(work.data(), work.size(), control, controlSize, packed, packedSize);
  const std::vector<std::uint8_t> before(work.begin() + static_cast<std::ptrdiff_t>(limits.untouchedFrom),
                                         work.end());
  const Outcome pieces = decodeInPieces(decoder, limits, packed, packedSize, pairs, pairCount, work);
  if (!std::equal(before.begin(), before.end(),
                  work.begin() + static_cast<std::ptrdiff_t>(limits.untouchedFrom))) {
    fail("changed work area bytes beyond its own state", 0);
  }

  // Split invariance. Runs that reached the cap agree up to the shorter one.
  if (easy.ended() && pieces.ended()) {
    if (easy.givenUp != pieces.givenUp) fail("one run gave the stream up, the other finished", 0);
    if (easy.output != pieces.output) fail("output differs from the one-piece decoding", 0);
  } else {
    const std::size_t common = easy.output.size() < pieces.output.size() ? easy.output.size()
                                                                          : pieces.output.size();
    if (common < kOutputCap) fail("one run finished, the other stopped short of the cap", 0);
    if (!std::equal(easy.output.begin(), easy.output.begin() + static_cast<std::ptrdiff_t>(common),
                    pieces.output.begin())) {
      fail("output differs from the one-piece decoding", 0);
    }
  }
  return 0;
}

}  // namespace sfx::fuzz
