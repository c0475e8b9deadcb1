#include "decoders/method10_decoder.h"

#include <cstddef>
#include <cstring>

#include "decoders/method10_model.h"

namespace sfx::method10 {

namespace {

// Masks of the 0 to 13 low bits.
inline constexpr unsigned lowBits(unsigned n) { return (1u << n) - 1u; }

// Turns the raw bits of a complete code into its signed value: in the flagged
// layout an entry code (flag 1) or the complement of a literal byte (flag 0);
// in the shared layout the value less 256, so that 0..255 become the literals
// of 255..0 and 256 the end code.
inline int codeFromValue(unsigned value, const Registers& r) {
  if (r.layout == kSharedLayout) return static_cast<int>(value) - 256;
  return r.flagBit != 0 ? static_cast<int>(value) : -1 - static_cast<int>(value);
}

// The slot of outputStack that holds the next byte to write, with `depth`
// bytes in use. The stack fills from its top slot down, so the string lies
// in its own order, first byte first, in the last `depth` slots.
inline constexpr unsigned nextSlot(unsigned depth) { return kTableSlots - depth; }

// Puts the string of code `c` (not the end code) on outputStack, setting the
// age counter of every entry on its chain to 4. A code beyond the defined
// entries yields FFh. A damaged chain that leaves the defined entries, or
// runs longer than the dictionary (a loop), is cut there and rooted at FFh
// as well, so the walk never leaves the tables or the stack.
//
// The word form takes the first two steps without a branch, so that most
// short strings cost no mispredicted exit: a step past the end of the chain
// goes to slot 0 instead, which no entry uses. It sets that slot's counter
// (the staged count's top byte, which the call holds in a local and puts
// back as it leaves) and writes the stack slot the string's first byte
// takes next, so it leaves the tables and the stack as the plain walk does.
template <ScanForm form>
inline void pushString(WorkArea& w, Registers& r, int c) {
  unsigned depth = 0;
  int e = c;
  if constexpr (form == ScanForm::Words) {
    for (int k = 0; k < 2; ++k) {
      const bool on = static_cast<unsigned>(e - 1) < r.entryCount;
      const unsigned at = on ? static_cast<unsigned>(e) : 0u;
      w.ageTable[at] = kAgeUsed;
      w.outputStack[nextSlot(depth + 1)] = w.suffixTable[at];
      depth += on ? 1u : 0u;
      const int prefix = w.prefixTable[at];
      e = on ? prefix : e;
    }
  }
  // One test covers both ends of the defined range: e - 1 wraps for the
  // literals (negative) and stops at entries beyond entryCount.
  while (static_cast<unsigned>(e - 1) < r.entryCount && depth < kMaxEntries) {
    w.ageTable[e] = kAgeUsed;
    w.outputStack[nextSlot(++depth)] = w.suffixTable[e];
    e = w.prefixTable[e];
  }
  if (e > 0) e = 0;  // undefined, or a chain too long to be true
  r.firstByte = static_cast<unsigned>(-1 - e) & 0xFFFFu;
  w.outputStack[nextSlot(++depth)] = static_cast<std::uint8_t>(r.firstByte);
  r.stackDepth = depth;
}

// Reads the raw bits of one whole code from at least three bytes at `in` +
// `pos`: three bytes hold any code with its flag from any bit position (at
// most 7 + 1 + 13 bits).
// The word form takes the three bytes with one load of four where a fourth
// byte is offered (the bits of the fourth are never used).
template <ScanForm form>
inline unsigned readWholeCode(const std::uint8_t* in, unsigned have, unsigned& pos, Registers& r) {
  unsigned window;
  if (form == ScanForm::Words && have - pos >= 4) {
    window = words::load32(in + pos) >> r.bitPosition;
  } else {
    window = (in[pos] | (in[pos + 1] << 8) | (in[pos + 2] << 16)) >> r.bitPosition;
  }
  unsigned used = r.bitPosition;
  r.bitCount = r.codeWidth;
  if (r.layout == kFlaggedLayout) {
    r.flagBit = window & 1u;
    window >>= 1;
    ++used;
    if (r.flagBit == 0) r.bitCount = 8;
  }
  const unsigned value = window & lowBits(r.bitCount);
  used += r.bitCount;
  pos += used >> 3;
  r.bitPosition = used & 7u;
  return value;
}

// Writes the copies of repeatByte that a run still owes; false when the room
// ran out first.
inline bool writeRepeats(Registers& r, std::uint8_t* out, unsigned& put, unsigned room) {
  const unsigned n = r.repeatsLeft < room - put ? r.repeatsLeft : room - put;
  std::memset(out + put, static_cast<int>(r.repeatByte & 0xFFu), n);
  put += n;
  r.repeatsLeft -= n;
  return r.repeatsLeft == 0;
}

// Moves plain bytes from the top of outputStack (`depth` bytes in use) to the
// output until a marker is on top, the stack is empty or the room is used up.
inline void writePlainBytes(const WorkArea& w, Registers& r, std::uint8_t* out, unsigned& put,
                            unsigned room, unsigned& depth) {
  while (depth > 0 && put < room && w.outputStack[nextSlot(depth)] != kRunMarker) {
    r.repeatByte = w.outputStack[nextSlot(depth--)];
    out[put++] = static_cast<std::uint8_t>(r.repeatByte);
  }
}

// The bytes left on the stack, when there is room for all of them and none
// is a run marker, leave it in one move (words::copyPlainBytes): the bytes
// writePlainBytes would write one by one, and the last of them as
// repeatByte. Else nothing is written. True when the stack is empty.
inline bool writeWholeString(const WorkArea& w, Registers& r, std::uint8_t* out, unsigned& put,
                             unsigned room, unsigned& depth) {
  if (depth == 0) return true;
  if (depth > room - put) return false;
  if (!words::copyPlainBytes(out + put, w.outputStack + nextSlot(depth), depth, kRunMarker)) return false;
  put += depth;
  depth = 0;
  r.repeatByte = w.outputStack[kTableSlots - 1];
  return true;
}

// What a state's helper tells the state loop: go on at a state (the next
// case, or another one), stop and wait at a named state, or end the member.
struct Turn {
  enum class Kind : std::uint8_t { GoOn, Suspend, Finish };
  Kind kind;
  ResumeState at;  // GoOn: the state to go on with; Suspend: the state to resume in

  bool goesOnAt(ResumeState next) const { return kind == Kind::GoOn && at == next; }
};

constexpr Turn goOnAt(ResumeState next) { return {Turn::Kind::GoOn, next}; }
constexpr Turn suspendAt(ResumeState at) { return {Turn::Kind::Suspend, at}; }
constexpr Turn finished() { return {Turn::Kind::Finish, ResumeState::AtCode}; }

// The working copy of the state during one call: the state block in
// registers, and the positions in the input and in the room. The state block
// goes back to the work area only at the exit that suspends; the tables are
// used in place.
struct Call {
  WorkArea& w;
  Registers r;
  const std::uint8_t* const in;
  const unsigned have;  // bytes offered
  unsigned pos;         // bytes consumed
  std::uint8_t* const out;
  const unsigned room;
  unsigned put;         // bytes written
  const bool lastInput;
  std::uint32_t staged;  // bytes the member has staged, this call's strings included
  std::uint8_t ageSlot0;  // ageTable[0] as the call found it (pushString's scratch slot)

  // A code needs a byte and none is offered: the member ends with its input
  // (an incomplete code is dropped), or the call waits in `at`.
  Turn starved(ResumeState at) const { return lastInput ? finished() : suspendAt(at); }

  // Reading a code bit by bit: the next `count` bits (1 to 8) of the current
  // input byte from bit `from` up, the first as the lowest. The byte is
  // consumed with its last bit. False when no input byte is left.
  bool takeBits(unsigned from, unsigned count, unsigned& bits) {
    if (pos == have) return false;
    bits = (in[pos] >> from) & lowBits(count);
    if (from + count == 8) ++pos;
    return true;
  }
};

// A code's value is complete. The end code finishes the member, with the
// whole offer counted as consumed; any other code's string goes onto the
// stack for the writer. A string that takes the member's staged bytes past
// their limit ends the call right here, and the member with the next call.
template <ScanForm form>
inline Turn decodeCurrentCode(Call& c) {
  if (c.r.currentCode == 0) {
    c.pos = c.have;
    return finished();
  }
  pushString<form>(c.w, c.r, c.r.currentCode);
  c.staged += c.r.stackDepth;
  if (c.staged > kStagedLimit) return suspendAt(ResumeState::WriteString);
  return goOnAt(ResumeState::WriteString);
}

template <ScanForm form>
inline Turn decodeCode(Call& c, unsigned value) {
  c.r.currentCode = codeFromValue(value, c.r);
  return decodeCurrentCode<form>(c);
}

// A literal other than 90h with no marker pending, as pushString and the
// writer take it: its byte on the stack, written, and repeatByte. False,
// with nothing done, for any other code.
inline bool writePlainLiteral(Call& c) {
  if (c.r.currentCode >= 0 || c.r.markerPending != 0) return false;
  const unsigned b = static_cast<unsigned>(-1 - c.r.currentCode) & 0xFFu;
  if (b == kRunMarker) return false;
  c.r.firstByte = static_cast<unsigned>(-1 - c.r.currentCode) & 0xFFFFu;
  c.w.outputStack[kTableSlots - 1] = static_cast<std::uint8_t>(b);
  c.out[c.put++] = static_cast<std::uint8_t>(b);
  c.r.repeatByte = b;
  c.r.stackDepth = 0;
  return true;
}

// Reading a code.

// AtCode: a code boundary. With the room used up the call ends here. While
// three input bytes remain the code is read in one piece; the last bytes of
// an offer are read bit by bit in the states that follow.
template <ScanForm form>
inline Turn startCode(Call& c) {
  if constexpr (form == ScanForm::Words) {
    // Code after code in this one loop, while a code can be read with one
    // load and its string leaves the stack in one move, with the model
    // update behind it; any other string goes on to the writer.
    // A literal takes a shorter way still, at the same cost to the staged
    // bytes.
    while (c.put < c.room && c.have - c.pos >= 4) {
      c.r.currentCode = codeFromValue(readWholeCode<form>(c.in, c.have, c.pos, c.r), c.r);
      if (c.staged < kStagedLimit && writePlainLiteral(c)) {
        ++c.staged;
        updateModel<form>(c.w, c.r);
        continue;
      }
      const Turn turn = decodeCurrentCode<form>(c);
      if (!turn.goesOnAt(ResumeState::WriteString) || c.r.markerPending != 0) return turn;
      unsigned depth = c.r.stackDepth;
      if (!writeWholeString(c.w, c.r, c.out, c.put, c.room, depth)) return turn;
      c.r.stackDepth = 0;
      updateModel<form>(c.w, c.r);
    }
  }
  if (c.put == c.room) {
    return c.pos == c.have && c.lastInput ? finished() : suspendAt(ResumeState::AtCode);
  }
  if (c.have - c.pos >= 3) return decodeCode<form>(c, readWholeCode<form>(c.in, c.have, c.pos, c.r));
  c.r.bitCount = c.r.codeWidth;
  return goOnAt(ResumeState::AwaitFlag);
}

// AwaitFlag: in the flagged layout the flag bit, which sets the bits the
// value takes: codeWidth for an entry code, 8 for a literal.
inline Turn readFlag(Call& c) {
  if (c.r.layout == kFlaggedLayout) {
    if (!c.takeBits(c.r.bitPosition, 1, c.r.flagBit)) return c.starved(ResumeState::AwaitFlag);
    c.r.bitPosition = (c.r.bitPosition + 1) & 7u;
    c.r.bitCount = c.r.flagBit != 0 ? c.r.codeWidth : 8;
  }
  return goOnAt(ResumeState::AwaitValue);
}

// AwaitValue: the value's first bits, from the current byte. A value that
// ends within the byte is complete; else from here on currentCode gathers the
// value, bitCount counts the bits gathered and bitPosition the bits missing.
template <ScanForm form>
inline Turn readValueStart(Call& c) {
  const unsigned n = c.r.bitCount;
  const unsigned from = c.r.bitPosition;
  const unsigned left = 8 - from;
  unsigned bits = 0;
  if (!c.takeBits(from, left > n ? n : left, bits)) return c.starved(ResumeState::AwaitValue);
  if (left > n) {
    c.r.bitPosition = from + n;
    return decodeCode<form>(c, bits);
  }
  c.r.currentCode = static_cast<int>(bits);
  c.r.bitCount = left;
  c.r.bitPosition = n - left;
  return goOnAt(ResumeState::AwaitMiddleByte);
}

// AwaitMiddleByte: a whole byte for a value still missing 8 bits or more.
inline Turn readMiddleByte(Call& c) {
  if (c.r.bitPosition >= 8) {
    unsigned bits = 0;
    if (!c.takeBits(0, 8, bits)) return c.starved(ResumeState::AwaitMiddleByte);
    c.r.currentCode |= static_cast<int>(bits << c.r.bitCount);
    c.r.bitCount += 8;
    c.r.bitPosition -= 8;
  }
  return goOnAt(ResumeState::AwaitLastByte);
}

// AwaitLastByte: the 1 to 7 bits still missing, from the next byte, which
// stays current with bitPosition bits of it used. The value is complete.
template <ScanForm form>
inline Turn readLastByte(Call& c) {
  const unsigned missing = c.r.bitPosition;
  if (missing > 0) {
    unsigned bits = 0;
    if (!c.takeBits(0, missing, bits)) return c.starved(ResumeState::AwaitLastByte);
    c.r.currentCode |= static_cast<int>(bits << c.r.bitCount);
  }
  c.r.bitCount += missing;
  return decodeCode<form>(c, static_cast<unsigned>(c.r.currentCode));
}

// Run-length pairs of a marker and the count 1 repeat nothing: with no
// marker pending, such pairs on top of the stack leave it without a trace.
// The word form passes them four at a time; a stream made of them costs a
// stack pass per code, and no more.
template <ScanForm form>
inline void passIdlePairs(const WorkArea& w, unsigned& depth) {
  if constexpr (form == ScanForm::Words) {
    while (depth >= 8 && words::load(w.outputStack + nextSlot(depth)) == words::kIdlePairs) depth -= 8;
  }
}

// Writing a string.

// WriteString: pops the bytes of outputStack through the run-length
// expansion, then updates the model; the next code follows.
template <ScanForm scan>
inline Turn writeString(Call& c) {
  Registers& r = c.r;
  unsigned depth = r.stackDepth;
  if constexpr (scan == ScanForm::Words) {
    if (r.markerPending == 0) (void)writeWholeString(c.w, r, c.out, c.put, c.room, depth);
  }
  while (depth > 0) {
    if (r.markerPending == 0) {
      passIdlePairs<scan>(c.w, depth);
      writePlainBytes(c.w, r, c.out, c.put, c.room, depth);
      if (depth == 0) break;
      if (c.w.outputStack[nextSlot(depth)] != kRunMarker) {
        r.stackDepth = depth;
        return suspendAt(ResumeState::WriteString);
      }
      r.markerPending = 1;
      --depth;
      continue;
    }
    // The byte after a marker is its count: 0 stands for a plain 90h, which
    // does not become repeatByte; n repeats repeatByte n - 1 more times.
    const unsigned count = c.w.outputStack[nextSlot(depth)];
    if (count == 0) {
      if (c.put == c.room) {
        r.stackDepth = depth;
        return suspendAt(ResumeState::WriteString);
      }
      c.out[c.put++] = kRunMarker;
      r.markerPending = 0;
      --depth;
      continue;
    }
    r.markerPending = 0;
    --depth;
    r.repeatsLeft = count - 1;
    if (count == 1) continue;  // a run of the one byte already written
    if (!writeRepeats(r, c.out, c.put, c.room)) {
      r.stackDepth = depth;
      return suspendAt(ResumeState::WriteRepeats);
    }
  }
  r.stackDepth = 0;
  updateModel<scan>(c.w, r);
  return goOnAt(ResumeState::AtCode);
}

// WriteRepeats: the copies a run still owes; the rest of the string follows.
inline Turn writeRunRest(Call& c) {
  if (!writeRepeats(c.r, c.out, c.put, c.room)) return suspendAt(ResumeState::WriteRepeats);
  return goOnAt(ResumeState::WriteString);
}

// The one way out of a call. A suspension writes the state block back with
// the state to resume in; the end of the member leaves the work area as it
// is. Both report the counts.
inline std::uint8_t leave(Call& c, Turn turn, std::uint16_t* inCount, std::uint16_t* outCount) {
  c.w.ageTable[0] = c.ageSlot0;
  if (turn.kind == Turn::Kind::Suspend) {
    storeRegisters(c.w.state, c.r);
    c.w.resumeState = static_cast<std::uint16_t>(turn.at);
    storeStagedCount(c.w, c.staged);
  }
  *inCount = static_cast<std::uint16_t>(c.pos);
  *outCount = static_cast<std::uint16_t>(c.put);
  return turn.kind == Turn::Kind::Suspend ? 0 : 1;
}

// step, with the replacement scan in the form `scan`.
template <ScanForm scan>
std::uint8_t stepWith(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                      std::uint16_t* outCount, void* work, std::uint8_t lastInput) {
  WorkArea& w = *static_cast<WorkArea*>(work);
  // A member given up stays given up: nothing consumed, nothing written.
  const std::uint32_t staged = stagedCount(w);
  if (staged > kStagedLimit) {
    *inCount = 0;
    *outCount = 0;
    return 0;
  }
  Call c{w, loadRegisters(w.state), in, *inCount, 0, out, *outCount, 0, lastInput != 0, staged, w.ageTable[0]};
  ResumeState state = w.resumeState > static_cast<std::uint16_t>(ResumeState::AwaitLastByte)
                          ? ResumeState::AtCode
                          : static_cast<ResumeState>(w.resumeState);

  // Each case runs its state's helper and falls through to the next state
  // when that is where the helper goes on; any other turn leaves the switch.
  // The cases follow a code's course: the writer finishes the string before
  // it, then the code is read (in one piece, or on through the bit-by-bit
  // states) and its string goes back to the writer.
  for (;;) {
    Turn turn = finished();
    switch (state) {
      case ResumeState::WriteRepeats:
        turn = writeRunRest(c);
        if (!turn.goesOnAt(ResumeState::WriteString)) break;
        [[fallthrough]];
      case ResumeState::WriteString:
        turn = writeString<scan>(c);
        if (!turn.goesOnAt(ResumeState::AtCode)) break;
        [[fallthrough]];
      case ResumeState::AtCode:
        turn = startCode<scan>(c);
        if (!turn.goesOnAt(ResumeState::AwaitFlag)) break;
        [[fallthrough]];
      case ResumeState::AwaitFlag:
        turn = readFlag(c);
        if (!turn.goesOnAt(ResumeState::AwaitValue)) break;
        [[fallthrough]];
      case ResumeState::AwaitValue:
        turn = readValueStart<scan>(c);
        if (!turn.goesOnAt(ResumeState::AwaitMiddleByte)) break;
        [[fallthrough]];
      case ResumeState::AwaitMiddleByte:
        turn = readMiddleByte(c);
        if (!turn.goesOnAt(ResumeState::AwaitLastByte)) break;
        [[fallthrough]];
      case ResumeState::AwaitLastByte:
        turn = readLastByte<scan>(c);
        break;
    }
    if (turn.kind != Turn::Kind::GoOn) return leave(c, turn, inCount, outCount);
    state = turn.at;
  }
}

constexpr MethodDecoder kDecoder{&workAreaSize, &begin, &step};
constexpr MethodDecoder kPlainScanDecoder{&workAreaSize, &begin, &stepWith<ScanForm::Plain>};

}  // namespace

std::uint16_t workAreaSize() { return static_cast<std::uint16_t>(sizeof(WorkArea)); }

void begin(void* work) {
  WorkArea& w = *static_cast<WorkArea*>(work);
  // Fields that every code sets before it reads them keep what they hold.
  w.state.codeWidth = 1;
  w.state.widthLimit = 2;
  w.state.layout = kFlaggedLayout;
  w.state.entryCount = 0;
  w.state.previousCode = 0;
  w.state.scanPosition = 1;
  w.state.stackDepth = 0;
  w.state.entryCodeCount = 0;
  w.state.historyPosition = 0;
  w.state.markerPending = 0;
  w.state.repeatByte = 0;  // no byte of an earlier member can reach this one
  w.state.bitPosition = 0;
  w.resumeState = static_cast<std::uint16_t>(ResumeState::AtCode);
  storeStagedCount(w, 0);
  std::memset(w.codeHistory, 0, sizeof w.codeHistory);
}

std::uint8_t step(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                  std::uint16_t* outCount, void* work, std::uint8_t lastInput) {
  return stepWith<kScanForm>(in, inCount, out, outCount, work, lastInput);
}

const MethodDecoder* decoder() { return &kDecoder; }

const MethodDecoder* plainScanDecoder() { return &kPlainScanDecoder; }

}  // namespace sfx::method10
