// Method 10 decoder: an adaptive dictionary code (codes of 1 to 13 bits,
// least significant bit first) laid over a run-length code with marker 90h.
//
// The packed bits are read as codes. A code is a literal byte, the end code,
// or the number of a dictionary entry; every code but the first adds one entry
// to the dictionary (the string of the code before it followed by the first
// byte of its own string). The dictionary holds 7935 entries; once full, each
// new entry overwrites one chosen by an ageing scan. Codes are read in one of
// two layouts: flagged (a flag bit tells an 8-bit literal from an entry code)
// or shared (literals and entries in one code space), switched by how many of
// the last 500 codes were entry codes. The bytes of each string then pass
// through the run-length expansion before they are written.
//
// Every bit of state lives in the `WorkArea`, so `step` can stop at any input
// byte and any output byte and go on exactly there in the next call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoders/method_decoder.h"

namespace sfx::method10 {

// Entries the dictionary holds; entry numbers run from 1 to this.
inline constexpr std::uint16_t kMaxEntries = 7935;
// Slots of each entry table (slot 0 unused) and bytes of the output stack.
inline constexpr std::uint16_t kTableSlots = 7936;
// Codes remembered by the layout switch, and the switch's threshold.
inline constexpr std::uint16_t kHistorySlots = 500;
inline constexpr std::int16_t kSharedThreshold = 375;
// The widest code.
inline constexpr std::uint8_t kMaxCodeWidth = 13;
// The run-length marker byte.
inline constexpr std::uint8_t kRunMarker = 0x90;
// Age counters: an entry on a decoded string's chain, and a new entry.
inline constexpr std::uint8_t kAgeUsed = 4;
inline constexpr std::uint8_t kAgeNew = 2;
// Value 0 of `layout` is the shared layout, 1 the flagged layout.
inline constexpr std::uint8_t kSharedLayout = 0;
inline constexpr std::uint8_t kFlaggedLayout = 1;

// Where the next call of `step` goes on. Any stored value above 6 acts as 0.
//
//   AtCode -> AwaitFlag -> AwaitValue -> AwaitMiddleByte -> AwaitLastByte
//    ^  |                     |                                  |
//    |  +---------------------+----------------+-----------------+
//    |                                         | decode
//    |                                         v
//    +--------- model update <------------ WriteString <--> WriteRepeats
//
// While three input bytes remain, AtCode reads each code in one piece and
// goes on to decode it; the bit-by-bit states serve the last bytes of an
// offer. The writing states run every string through the run-length
// expansion and wait for room when it runs out.
enum class ResumeState : std::uint16_t {
  AtCode = 0,           // o: the next code; waits for room if none is left
  AwaitFlag = 1,        // i: the flag bit of a code in the flagged layout
  AwaitValue = 2,       // i: the first bits of a code's value
  WriteString = 3,      // o: the bytes left on outputStack, then the update
  WriteRepeats = 4,     // o: repeatsLeft copies of repeatByte, then the rest
  AwaitMiddleByte = 5,  // i: a whole byte for a value missing 8 or more bits
  AwaitLastByte = 6,    // i: the missing 1 to 7 bits of a value
};

#pragma pack(push, 1)
// The 32-byte block of scalar state, in its fixed order without gaps.
struct StateBlock {
  std::uint8_t codeWidth;         // bits of an entry code (and of any shared code), 1..13
  std::uint16_t widthLimit;       // entryCount at which codeWidth grows
  std::uint8_t layout;            // 1 flagged, 0 shared
  std::uint16_t entryCount;       // entries 1..entryCount exist, at most 7935
  std::uint16_t firstByte;        // complement of the root code of the last string
  std::int16_t previousCode;      // the code before currentCode; 0 while none
  std::int16_t currentCode;       // the code being read, then being written
  std::uint16_t scanPosition;     // entry where the last replacement scan stopped
  std::uint16_t stackDepth;       // bytes on outputStack still to be written
  std::int16_t entryCodeCount;    // slots of codeHistory holding 1
  std::int16_t historyPosition;   // slot of codeHistory the next code fills
  std::uint16_t markerPending;    // 1 while a run marker waits for its count
  std::uint16_t repeatsLeft;      // copies of repeatByte a run still owes
  std::uint16_t repeatByte;       // low byte: the last plain byte written
  std::uint16_t bitPosition;      // bits of the current byte used; or bits missing
  std::uint16_t flagBit;          // the current code's flag, flagged layout
  std::uint16_t bitCount;         // bits the code takes; or bits gathered so far
};

// The method-10 work area: 40214 bytes, fields and tables in order, no gaps.
// Slot 0 of the three entry tables belongs to no entry: it holds the count of
// staged bytes (stagedCount below).
struct WorkArea {
  StateBlock state;
  std::uint16_t resumeState;                 // a ResumeState value
  std::uint8_t outputStack[kTableSlots];     // current string, in its order, in the last slots
  std::int16_t prefixTable[kTableSlots];     // per entry: code of its string less the last byte
  std::uint8_t suffixTable[kTableSlots];     // per entry: last byte of its string
  std::uint8_t ageTable[kTableSlots];        // per entry: age counter, wraps
  std::uint8_t codeHistory[kHistorySlots];   // ring: 1 entry code, 0 literal
};
#pragma pack(pop)

static_assert(sizeof(StateBlock) == 32);
static_assert(offsetof(StateBlock, codeWidth) == 0);
static_assert(offsetof(StateBlock, widthLimit) == 1);
static_assert(offsetof(StateBlock, layout) == 3);
static_assert(offsetof(StateBlock, entryCount) == 4);
static_assert(offsetof(StateBlock, firstByte) == 6);
static_assert(offsetof(StateBlock, previousCode) == 8);
static_assert(offsetof(StateBlock, currentCode) == 10);
static_assert(offsetof(StateBlock, scanPosition) == 12);
static_assert(offsetof(StateBlock, stackDepth) == 14);
static_assert(offsetof(StateBlock, entryCodeCount) == 16);
static_assert(offsetof(StateBlock, historyPosition) == 18);
static_assert(offsetof(StateBlock, markerPending) == 20);
static_assert(offsetof(StateBlock, repeatsLeft) == 22);
static_assert(offsetof(StateBlock, repeatByte) == 24);
static_assert(offsetof(StateBlock, bitPosition) == 26);
static_assert(offsetof(StateBlock, flagBit) == 28);
static_assert(offsetof(StateBlock, bitCount) == 30);
static_assert(offsetof(WorkArea, resumeState) == 32);
static_assert(offsetof(WorkArea, outputStack) == 34);
static_assert(offsetof(WorkArea, prefixTable) == 7970);
static_assert(offsetof(WorkArea, suffixTable) == 23842);
static_assert(offsetof(WorkArea, ageTable) == 31778);
static_assert(offsetof(WorkArea, codeHistory) == 39714);
static_assert(sizeof(WorkArea) == 40214);
static_assert(sizeof(WorkArea) == kWorkAreaBytes);
static_assert(alignof(WorkArea) == 1);

// The bytes a member has staged so far: the bytes of every string put on
// outputStack, which the run-length expansion then writes. A stream that
// keeps to the run-length code stages at most two bytes for each byte it
// writes (a run marker and its count for a lone 90h), so a member that
// writes no more than a member can hold stages no more than twice that,
// plus the string it stopped in. Past this, the stream only keeps the
// decoder busy (strings of run pairs that repeat nothing can stage
// hundreds of bytes a packed bit and write none): the decoder gives it up.
inline constexpr std::uint32_t kStagedLimit = 2u * kMostMemberBytes + kTableSlots;
static_assert(kStagedLimit == 60169982u);

// The count lives in the slots that no entry uses: its low 16 bits in
// prefixTable[0], the next 8 in suffixTable[0], the top 8 in ageTable[0].
inline std::uint32_t stagedCount(const WorkArea& w) {
  return static_cast<std::uint16_t>(w.prefixTable[0]) | std::uint32_t{w.suffixTable[0]} << 16 |
         std::uint32_t{w.ageTable[0]} << 24;
}
inline void storeStagedCount(WorkArea& w, std::uint32_t count) {
  w.prefixTable[0] = static_cast<std::int16_t>(count & 0xFFFFu);
  w.suffixTable[0] = static_cast<std::uint8_t>(count >> 16);
  w.ageTable[0] = static_cast<std::uint8_t>(count >> 24);
}

// Returns 40214, the bytes of `WorkArea`.
std::uint16_t workAreaSize();

// Prepares `work` (at least 40214 bytes, any alignment, any content) for a
// new member: codeWidth 1, widthLimit 2, flagged layout, no entries, no
// previous code, scanPosition 1, empty stack and history, no marker pending,
// bit position 0, repeatByte 0, resumeState AtCode, nothing staged. The entry
// tables are left as they are; only defined entries are ever read from them.
void begin(void* work);

// Decodes as far as the input and room allow (see MethodDecoder::step).
// On return *inCount holds the bytes consumed: a byte counts only when all
// eight of its bits are used, so a partly used byte is offered again first in
// the next call. *outCount holds the bytes written, never above the room.
// Returns 1 when the end code is read (the whole offer then counts as
// consumed), or when more input is needed, none is left and lastInput is
// nonzero (an incomplete code is dropped), or when the room runs out at the
// end of a code with no input left and lastInput nonzero. Returns 0 when the
// room is used up or, with lastInput zero, all input is consumed. Nothing is
// written at `out` past *outCount.
// Damaged input yields wrong bytes but never leaves the work area, the
// offered input or the room. A member that stages more than kStagedLimit
// bytes is given up: the call that stages the string past the limit returns
// 0 right behind it, with input and room perhaps left, and every later call
// returns 0 having consumed and written nothing.
std::uint8_t step(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                  std::uint16_t* outCount, void* work, std::uint8_t lastInput);

// The method-10 decoder: workAreaSize, begin and step above.
const MethodDecoder* decoder();

// The same decoder in its plain forms, as the rules read, where `step` runs
// faster ones on little-endian hosts: the replacement scan one counter at a
// time (scanCountersPlain in method10_model.h) where `step` ages eight
// counters without a 0 or 1 in one step; every byte of a string through the
// run-length expansion one at a time, where `step` passes run-length pairs
// that repeat nothing (90h 01h) four at a time and moves a string without a
// marker out in one move; each code read from three bytes, where `step`
// loads four; the chain walked one step at a time, where `step` takes its
// first two steps without a branch; and every code through the state loop,
// where `step` runs code after code in one loop while whole codes and plain
// strings allow, a literal written at once. It gives the same bytes, calls
// and work area; the tests, the fuzzer and the benchmark hold `step`
// against it. Not for the driver.
const MethodDecoder* plainScanDecoder();

}  // namespace sfx::method10
