// Method 11 decoder: a sliding-window LZ code whose literals and match lengths
// use a prefix code that travels at the start of each member.
//
// A member's packed data is one bit stream, read from bit 0 of each byte up:
//   nodeCount   16 bits   number of tree entries, at most 629
//   entryWidth   8 bits   width W of every entry, 1 to 16
//   entries     nodeCount x W bits; the pair at entry p is entry p (bit 0) and
//               p + 1 (bit 1); the root pair is the last two entries; a value
//               below nodeCount points at a pair, any other is a leaf for the
//               symbol value - nodeCount
//   items       symbols 0-255 literal bytes, 256 the end, 257-509 a match of
//               symbol - 254 bytes followed by its distance: an upper part in
//               the fixed code of method11_distance_code.h and 0 to 7 plain
//               lower bits, their number growing with the output produced
//
// The decoder keeps all its state in the first kWorkAreaSize bytes of the work
// area (the format's 9462 bytes of fields and a lookup table of the tree), so
// `step` can stop at any input byte and at any item and go on in the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "decoders/method_decoder.h"

namespace sfx::method11 {

// The fields of the format's work area take 9462 bytes; the lookup table of
// the tree walk follows them.
inline constexpr std::uint16_t kFieldBytes = 9462;
inline constexpr unsigned kLookupBits = 11;
inline constexpr std::uint16_t kWorkAreaSize = kFieldBytes + 2 * (1u << kLookupBits);
inline constexpr std::size_t kWindowSize = 8192;
inline constexpr std::size_t kMaxNodes = 629;
// The position of the first item: the lower-bit count starts from here.
inline constexpr std::uint16_t kFirstPosition = 60;
// A leaf entry of nodeTable: kLeafFlag + symbol.
inline constexpr std::uint16_t kLeafFlag = 0x8000;
inline constexpr unsigned kEndSymbol = 256;
inline constexpr unsigned kLargestSymbol = 509;

// Where `step` resumes. The numbers are fixed.
//
//   AwaitCountLow -> AwaitCountHigh -> AwaitWidth -> AwaitEntries
//     -> AfterLiteral -> InCode -> AwaitLookahead -> AwaitRoom -> AwaitLowerBits
//          ^               |                                          |
//          +---------------+------------------------------------------+
//
// AfterLiteral starts an item at the root pair. InCode walks the tree and
// writes literals as it goes, coming back to AfterLiteral when a literal used
// the last byte of room; the end symbol finishes the member, and a match
// symbol goes on to its distance and its copy, after which the next item
// starts.
enum class State : std::uint8_t {
  AwaitCountLow = 0,   // i: the low byte of nodeCount
  AwaitCountHigh = 1,  // i: the high byte of nodeCount
  AwaitWidth = 2,      // i: entryWidth
  AwaitEntries = 3,    // i: the rest of the tree entry begun
  InCode = 4,          // i: the next bit of a literal or match code
  AfterLiteral = 5,    // o: room for the next item
  AwaitRoom = 6,       // o: room above the length of the pending match
  AwaitLookahead = 7,  // i: the byte that completes the 8-bit distance lookahead
  AwaitLowerBits = 8,  // i: the byte that completes the lower distance bits
};

// The decoder's whole state, laid over the start of the work area.
//
// bitsHeld: the low four bits count the valid bits of bitBuffer (in
// AwaitEntries: the bits of the first held byte already used). The high four
// bits count how many of the top valid bits are zero fill, put in once the
// input had ended to complete a match; a code may never read them.
//
// heldValue and heldCount by resumeState:
//   AwaitCountHigh  heldCount: the low byte of nodeCount
//   AwaitWidth      heldCount: nodeCount
//   AwaitEntries    heldValue: bytes of the entry begun, held in bitBuffer, and
//                   entryWidth in the high byte; heldCount: entries still to
//                   read, the one begun included
//   InCode          heldValue: the pair the walk has reached
//   AwaitRoom,      heldValue: the match length
//   AwaitLookahead
//   AwaitLowerBits  heldValue: the upper part of the distance; heldCount: the
//                   lower-bit count in the high byte, the match length low
// In InCode, AfterLiteral and AwaitLookahead heldCount holds the root pair,
// nodeCount - 2.
struct WorkArea {
  std::uint8_t window[kWindowSize];     // the last 8192 bytes produced before this call
  std::uint16_t nodeTable[kMaxNodes];   // pair pointers, or kLeafFlag + symbol
  std::uint16_t nodeCount;              // entries of the tree
  std::uint16_t outputPosition;         // 60 + bytes produced, stays at 65535
  std::uint16_t bitBuffer;              // bits taken and not yet used, next bit lowest
  std::uint16_t heldValue;              // depends on resumeState
  std::uint8_t resumeState;             // a State
  std::uint8_t bitsHeld;                // valid bits (low nibble), filled bits (high nibble)
  std::uint16_t heldCount;              // depends on resumeState
  // The tree as a table, built once the entries are read: entry i is where
  // the walk from the root pair ends over the kLookupBits bits of i, the
  // first bit lowest. Bits 0-3: the bits the walk took (0: none, the entry
  // is not to be used); bits 4-13: a symbol, or the pair the walk reached
  // after all kLookupBits bits; bit 14: set for a symbol.
  std::uint16_t codeLookup[1u << kLookupBits];
};

static_assert(std::is_trivially_copyable_v<WorkArea>);
static_assert(sizeof(WorkArea) == kWorkAreaSize);
static_assert(offsetof(WorkArea, window) == 0);
static_assert(offsetof(WorkArea, nodeTable) == 8192);
static_assert(offsetof(WorkArea, nodeCount) == 9450);
static_assert(offsetof(WorkArea, outputPosition) == 9452);
static_assert(offsetof(WorkArea, bitBuffer) == 9454);
static_assert(offsetof(WorkArea, heldValue) == 9456);
static_assert(offsetof(WorkArea, resumeState) == 9458);
static_assert(offsetof(WorkArea, bitsHeld) == 9459);
static_assert(offsetof(WorkArea, heldCount) == 9460);
static_assert(offsetof(WorkArea, codeLookup) == kFieldBytes);
static_assert(kWorkAreaSize <= kWorkAreaBytes);

// 9462 for the fields, and the walk's lookup table behind them.
std::uint16_t workAreaSize();

// Prepares `work` (at least 9462 bytes, 2-byte aligned) for a new member:
// resumeState AwaitCountLow, bitsHeld, heldCount and nodeCount 0,
// outputPosition 60. The window and the tree are set once the tree is read.
void begin(void* work);

// Decodes as far as the input and room allow; the MethodDecoder contract.
//   *inCount  in: bytes at `in`; out: bytes consumed (bits still held in
//             bitBuffer count as consumed).
//   *outCount in: room at `out`, at least 1; out: bytes written. A match is
//             written only whole, so progress needs room above the stream's
//             longest match (255 at most).
// Returns 0 when all input offered is consumed and more is needed, or when
// the next item does not fit the room left; call again with the rest of the
// input and fresh room. Returns 1 when the end symbol has been decoded, or
// when the member cannot go on: the input ended (lastInput 1) before the tree
// or inside a code, nodeCount is below 2 or above 629, entryWidth is 0 or
// above 16, the tree points at its last entry or holds a symbol above 509, or
// a code would read the zero bits that stood in for input missing at the end.
// Earlier output is read only from the window and from this call's output.
// `work` must be the block that begin prepared: the decoder trusts the tree
// that its own entry reader wrote there (pointers below 628), and it refuses
// (returns 1 at once) held fields that no suspension of its own leaves.
std::uint8_t step(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                  std::uint16_t* outCount, void* work, std::uint8_t lastInput);

// The method-11 decoder's three operations. Its tree walk takes a code
// through codeLookup, several bits a step, wherever the bits of a whole
// lookup are at hand, and one bit a step where a code straddles the end of
// the input offered.
const MethodDecoder* decoder();

// The same decoder walking the tree one bit a step everywhere, as the rule
// reads: the plain form that the tests and fuzzers hold decoder() against.
// It gives the same bytes, counts and results at every split of input and
// room, and leaves codeLookup alone.
const MethodDecoder* plainWalkDecoder();

}  // namespace sfx::method11
