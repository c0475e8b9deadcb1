// The interface through which the member stream driver runs a decoder.
//
// One decoder per packing method. A decoder keeps its whole state in the one
// work area that the run allocates, so it can stop at any input byte and any
// output byte and go on exactly there in the next call.
#pragma once

#include <cstdint>

namespace sfx {

// Size of the one work area block the run allocates. It is the method-10
// decoder's need, which also holds the smaller state of method 11.
inline constexpr std::uint16_t kWorkAreaBytes = 40214;

// No member holds more bytes than this, the most a member header can state.
// The driver ends a member whose output passes it as damaged, and a decoder
// may bound its own work by it.
inline constexpr std::uint32_t kMostMemberBytes = 30081023;

struct MethodDecoder {
  // Bytes of work area the decoder needs.
  std::uint16_t (*workAreaSize)();

  // Sets up a fresh state in `work` for a new member. Called once per member,
  // before the first step; the block still holds what the previous member
  // left in it. Cannot fail.
  void (*begin)(void* work);

  // Decodes as far as the input and room offered allow.
  //   in        first packed byte offered.
  //   inCount   in: bytes offered at `in` (0 only together with lastInput 1);
  //             out: bytes consumed, never more than offered.
  //   out       where output may be written.
  //   outCount  in: room at `out`, at least 1 (the driver offers 501..4096);
  //             out: bytes written at `out`, never more than the room. The
  //             room past those bytes is left as it was.
  //   work      the work area that `begin` prepared.
  //   lastInput 1 when no packed bytes of the member follow those offered.
  // Returns 1 when the member is complete (or cannot go on); the driver then
  // calls no further step. Returns 0 when it needs more input (everything
  // offered consumed) or its next piece of output does not fit the room; the
  // driver calls again with the unconsumed rest and fresh room.
  // A decoder that gives a damaged stream up (one that would keep it busy far
  // beyond any member's work) returns 0 with what it has consumed and
  // written so far, and from the next call on 0 with nothing consumed and
  // nothing written: the driver takes a call that does neither as the end of
  // a damaged member, since it would offer the same again for ever.
  // Bytes it wrote belong to the caller once it returns: a decoder that needs
  // earlier output keeps its own copy in `work`.
  std::uint8_t (*step)(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                       std::uint16_t* outCount, void* work, std::uint8_t lastInput);
};

// The decoder for a member's method byte, or nullptr when the method has none
// (method 2 is copied without a decoder; other methods are not supported).
const MethodDecoder* decoderForMethod(std::uint8_t method);

}  // namespace sfx
