#include "decoders/method11_decoder.h"

#include <cstring>

#include "decoders/method11_distance_code.h"

namespace sfx::method11 {
namespace {

// A tree entry that no well-formed stream holds (a pointer at the last entry,
// whose pair would run past the table, or a symbol above 509) is stored as a
// leaf for this symbol, which ends the member when a code reaches it.
constexpr std::uint16_t kBadEntry = 0xFFFF;
constexpr unsigned kLengthBias = 254;  // match length = symbol - 254

// The stream entry e in the form nodeTable keeps.
inline std::uint16_t rewriteEntry(std::uint32_t e, unsigned nodeCount) {
  if (e < nodeCount) return e + 1 < nodeCount ? static_cast<std::uint16_t>(e) : kBadEntry;
  const std::uint32_t symbol = e - nodeCount;
  return symbol <= kLargestSymbol ? static_cast<std::uint16_t>(kLeafFlag + symbol) : kBadEntry;
}

// The forms of the tree walk: one bit a step, as the rule reads, or through
// codeLookup wherever the bits of a whole lookup are at hand.
enum class Walk { Plain, Lookup };

// codeLookup entries.
constexpr unsigned kLookupSize = 1u << kLookupBits;
constexpr std::uint16_t kLookupLeaf = 1u << 14;
constexpr unsigned kLookupValueShift = 4;
constexpr unsigned kLookupValueMask = 0x3FF;
// A symbol above 509 (a bad entry) as the lookup holds it: it ends the
// member as any such symbol does.
constexpr unsigned kLookupBadSymbol = kLookupValueMask;

constexpr std::uint16_t lookupEntry(bool leaf, unsigned value, unsigned bits) {
  return static_cast<std::uint16_t>((leaf ? kLookupLeaf : 0) | value << kLookupValueShift | bits);
}

// The working copy of the input side during one call. `filled` counts the
// top valid bits of `buffer` that are zero fill standing in for input that
// ended; they may complete a match but never feed a code.
struct BitReader {
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint32_t buffer;
  unsigned held;
  unsigned filled;

  bool empty() const { return next == end; }
  unsigned realBits() const { return held - filled; }
  // The next input byte whole, for the header and the tree entries.
  unsigned takeByte() { return *next++; }
  // The next bit held, for the tree walk.
  unsigned takeBit() {
    const unsigned bit = buffer & 1u;
    buffer >>= 1;
    --held;
    return bit;
  }
  // Places one input byte above the bits held.
  void takeByteAbove() {
    buffer |= std::uint32_t{*next++} << held;
    held += 8;
  }
  // Zero bits above those held, for a match whose input has ended.
  void fillZeroByte() {
    held += 8;
    filled += 8;
  }
  // One more byte above the bits held for a distance: the next input byte,
  // or zero fill once the input has ended. False when the call must wait.
  bool topUp(bool lastInput) {
    if (!empty()) {
      takeByteAbove();
    } else if (lastInput) {
      fillZeroByte();
    } else {
      return false;
    }
    return true;
  }
  // Refills an empty buffer for the tree walk: two bytes where two are offered.
  void refillForCode() {
    if (end - next >= 2) {
      buffer = std::uint32_t{next[0]} | std::uint32_t{next[1]} << 8;
      next += 2;
      held = 16;
    } else {
      buffer = *next++;
      held = 8;
    }
  }
  unsigned peek(unsigned count) const { return buffer & ((1u << count) - 1); }
  // The bits held and those of the bytes that refillForCode would take next,
  // without taking them: at least kLookupBits of them, or none (false).
  bool peekLookup(unsigned& bits) const {
    const std::ptrdiff_t left = end - next;
    const unsigned refill = left >= 2 ? 16 : left == 1 ? 8 : 0;
    if (held + refill < kLookupBits) return false;
    std::uint32_t all = buffer;
    if (refill >= 8) all |= std::uint32_t{next[0]} << held;
    if (refill == 16) all |= std::uint32_t{next[1]} << (held + 8);
    bits = all & (kLookupSize - 1);
    return true;
  }
  // Takes `count` bits, at most those held and the next refill, as the walk
  // one bit a step takes them: the held bits first, then a refill for the
  // rest.
  void takeCode(unsigned count) {
    if (count <= held) {
      buffer >>= count;
      held -= count;
      return;
    }
    const unsigned rest = count - held;
    refillForCode();
    buffer >>= rest;
    held -= rest;
  }
  void drop(unsigned count) {
    buffer >>= count;
    held -= count;
    if (filled > held) filled = held;
  }
};

// The bytes of the tree entry begun: the first held byte lowest, `used` bits
// of it already taken by the entry before. An entry of up to 16 bits thus
// spans up to three bytes.
struct EntryBytes {
  std::uint32_t bytes;
  unsigned heldBytes;
  unsigned used;

  bool complete(unsigned width) const { return heldBytes * 8 >= used + width; }
  void add(std::uint8_t byte) { bytes |= std::uint32_t{byte} << (8 * heldBytes++); }
  // Takes the entry; the byte that holds its last bit stays for the next one.
  std::uint32_t take(unsigned width) {
    const std::uint32_t value = (bytes >> used) & ((1u << width) - 1);
    const unsigned endBit = used + width;
    used = endBit % 8;
    heldBytes = used == 0 ? 0 : 1;
    bytes = used == 0 ? 0 : (bytes >> (8 * (endBit / 8))) & 0xFF;
    return value;
  }
};

// Fills codeLookup from nodeTable: every path of kLookupBits bits from the
// root pair, walked once. A leaf at depth d fills the 2^(kLookupBits - d)
// entries whose low d bits are its code; a pair reached at the full depth
// fills its one entry. Trees of any shape, loops included, fill every entry
// once, since the paths are followed only to that depth.
void buildLookup(WorkArea& w, unsigned nodeCount) {
  struct Path {
    unsigned pair, depth, bits;
  };
  Path stack[2 * kLookupBits + 2];
  unsigned top = 0;
  stack[top++] = {nodeCount - 2, 0, 0};
  while (top > 0) {
    const Path path = stack[--top];
    for (unsigned b = 0; b < 2; ++b) {
      const unsigned v = w.nodeTable[path.pair + b];
      const unsigned depth = path.depth + 1;
      const unsigned bits = path.bits | b << path.depth;
      if (v >= kLeafFlag) {
        const unsigned symbol = v - kLeafFlag <= kLargestSymbol ? v - kLeafFlag : kLookupBadSymbol;
        const std::uint16_t entry = lookupEntry(true, symbol, depth);
        for (unsigned i = bits; i < kLookupSize; i += 1u << depth) w.codeLookup[i] = entry;
      } else if (depth == kLookupBits) {
        w.codeLookup[bits] = lookupEntry(false, v, depth);
      } else {
        stack[top++] = {v, depth, bits};
      }
    }
  }
}

// Copies `length` bytes from `distance` back, where the source may overlap
// the bytes being written.
inline void copyForward(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  if (static_cast<std::size_t>(to - from) >= length) {
    std::memcpy(to, from, length);
  } else {
    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

// Writes a match of `length` bytes at `put`, `distance` bytes back. Sources
// before this call's first output byte (`out`) come from the window.
inline void copyMatch(std::uint8_t* put, const std::uint8_t* out, const std::uint8_t* window,
                      unsigned length, unsigned distance) {
  const std::size_t written = static_cast<std::size_t>(put - out);
  if (distance <= written) {
    copyForward(put, put - distance, length);
    return;
  }
  const std::size_t back = distance - written;
  const std::size_t fromWindow = back < length ? back : length;
  std::memcpy(put, window + kWindowSize - back, fromWindow);
  copyForward(put + fromWindow, out, length - fromWindow);
}

// Moves this call's `produced` bytes at `out` into the end of the window.
inline void updateWindow(std::uint8_t* window, const std::uint8_t* out, std::size_t produced) {
  if (produced >= kWindowSize) {
    std::memcpy(window, out + produced - kWindowSize, kWindowSize);
  } else if (produced != 0) {
    std::memmove(window, window + produced, kWindowSize - produced);
    std::memcpy(window + kWindowSize - produced, out, produced);
  }
}

inline std::uint16_t advancePosition(std::uint16_t position, std::size_t produced) {
  const std::size_t sum = position + produced;
  return sum > 0xFFFF ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(sum);
}

// Whether the held fields can belong to a suspension of this decoder. A work
// area that `begin` did not prepare must not lead the walk outside the table.
bool resumable(const WorkArea& w) {
  const unsigned state = w.resumeState;
  if (state > static_cast<unsigned>(State::AwaitLowerBits)) return false;
  // Zero fill is always among the bits held, in every state.
  if ((w.bitsHeld & 0x0F) < (w.bitsHeld >> 4)) return false;
  if (state < static_cast<unsigned>(State::AwaitWidth)) return true;
  if (w.nodeCount < 2 || w.nodeCount > kMaxNodes) return false;
  if (state == static_cast<unsigned>(State::AwaitWidth)) return true;
  if (state == static_cast<unsigned>(State::AwaitEntries)) {
    const unsigned width = w.heldValue >> 8;
    return w.heldCount >= 1 && w.heldCount <= w.nodeCount && width >= 1 && width <= 16 &&
           (w.heldValue & 0xFF) <= 2 && w.bitsHeld <= 7;
  }
  switch (static_cast<State>(state)) {
    case State::InCode:
      return w.heldValue + 1u < w.nodeCount;
    case State::AwaitRoom:
      // The lookahead for the upper part was taken before this wait.
      return w.heldValue >= 3 && w.heldValue <= 255 && (w.bitsHeld & 0x0F) >= 8;
    case State::AwaitLookahead:
      return w.heldValue >= 3 && w.heldValue <= 255;
    case State::AwaitLowerBits:
      return w.heldValue < kDistanceSymbols && (w.heldCount >> 8) <= 7 && (w.heldCount & 0xFF) >= 3;
    case State::AwaitCountLow:
    case State::AwaitCountHigh:
    case State::AwaitWidth:
    case State::AwaitEntries:
    case State::AfterLiteral:
      return true;
  }
  return false;
}

// What a state's helper tells the state loop: go on at a state (the next
// case, or another one), stop and wait at a named state, or end the member.
struct Turn {
  enum class Kind : std::uint8_t { GoOn, Suspend, Finish };
  Kind kind;
  State at;  // GoOn: the state to go on with; Suspend: the state to resume in

  bool goesOnAt(State next) const { return kind == Kind::GoOn && at == next; }
};

constexpr Turn goOnAt(State next) { return {Turn::Kind::GoOn, next}; }
constexpr Turn suspendAt(State at) { return {Turn::Kind::Suspend, at}; }
constexpr Turn finished() { return {Turn::Kind::Finish, State::AwaitCountLow}; }

// The working copy of the state during one call. The held fields go back to
// the work area only at the exit that suspends; nodeTable, window and
// outputPosition are used in place.
struct Call {
  WorkArea& w;
  BitReader bits;
  std::uint8_t* const out;     // this call's first output byte
  std::uint8_t* put;           // the next output byte
  std::uint8_t* const outEnd;  // behind the room
  const bool lastInput;
  unsigned value;              // heldValue
  unsigned count;              // heldCount
  unsigned nodeCount;

  unsigned root() const { return nodeCount - 2; }
  std::size_t roomLeft() const { return static_cast<std::size_t>(outEnd - put); }
  std::size_t produced() const { return static_cast<std::size_t>(put - out); }
  // A header byte or a code needs input and none is offered: the member ends
  // with its input, or the call waits in `at`.
  Turn starved(State at) const { return lastInput ? finished() : suspendAt(at); }
};

// Reading the tree: the three header bytes one at a time, then the entries.

// AwaitCountLow: the low byte of nodeCount, held in count.
inline Turn readCountLow(Call& c) {
  if (c.bits.empty()) return c.starved(State::AwaitCountLow);
  c.count = c.bits.takeByte();
  return goOnAt(State::AwaitCountHigh);
}

// AwaitCountHigh: the high byte; then count holds nodeCount.
inline Turn readCountHigh(Call& c) {
  if (c.bits.empty()) return c.starved(State::AwaitCountHigh);
  c.nodeCount = c.count | c.bits.takeByte() << 8;
  // Fewer than two entries hold no root pair; more than 629 do not fit.
  if (c.nodeCount < 2 || c.nodeCount > kMaxNodes) return finished();
  c.count = c.nodeCount;
  return goOnAt(State::AwaitWidth);
}

// AwaitWidth: entryWidth; then value holds it in its high byte (no byte of
// the first entry held yet) and count the entries to read.
inline Turn readWidth(Call& c) {
  if (c.bits.empty()) return c.starved(State::AwaitWidth);
  const unsigned width = c.bits.takeByte();
  if (width == 0 || width > 16) return finished();
  c.value = width << 8;
  c.count = c.nodeCount;
  c.bits.buffer = 0;
  c.bits.held = 0;
  return goOnAt(State::AwaitEntries);
}

// AwaitEntries: the `count` entries still to read, each taken whole. The one
// begun waits in bits.buffer (its bytes), value (their number, and the width
// in the high byte) and bits.held (bits of its first byte already used).
template <Walk F>
inline Turn readEntries(Call& c) {
  const unsigned width = c.value >> 8;
  EntryBytes entry{c.bits.buffer, c.value & 0xFFu, c.bits.held};
  for (; c.count > 0; --c.count) {
    while (!entry.complete(width)) {
      if (c.bits.empty()) {
        if (c.lastInput) return finished();
        c.value = entry.heldBytes | width << 8;
        c.bits.buffer = entry.bytes;
        c.bits.held = entry.used;
        c.bits.filled = 0;
        return suspendAt(State::AwaitEntries);
      }
      entry.add(c.bits.takeByte());
    }
    c.w.nodeTable[c.nodeCount - c.count] = rewriteEntry(entry.take(width), c.nodeCount);
  }
  // Items begin right behind the last entry, maybe inside its last byte.
  c.bits.buffer = entry.bytes >> entry.used;
  c.bits.held = entry.heldBytes == 0 ? 0 : 8 - entry.used;
  c.bits.filled = 0;
  std::memset(c.w.window, ' ', kWindowSize);
  if constexpr (F == Walk::Lookup) buildLookup(c.w, c.nodeCount);
  return goOnAt(State::AfterLiteral);
}

// Walking a code.

// AfterLiteral: the next item's walk starts at the root pair.
inline Turn startItem(Call& c) {
  c.value = c.root();
  return goOnAt(State::InCode);
}

// What a code's symbol does: a literal is written (and the call waits when
// it used the last byte of room), the end symbol and the symbols above 509
// end the member, a match symbol goes on with its length in value.
// Otherwise the next code starts at the root pair.
inline bool endsWalk(Call& c, unsigned symbol, Turn& turn) {
  if (symbol >= kEndSymbol) {
    if (symbol == kEndSymbol || symbol > kLargestSymbol) {
      turn = finished();
    } else {
      c.value = symbol - kLengthBias;
      turn = goOnAt(State::AwaitLookahead);
    }
    return true;
  }
  *c.put++ = static_cast<std::uint8_t>(symbol);
  if (c.put == c.outEnd) {
    c.value = c.root();
    c.count = c.root();
    turn = suspendAt(State::AfterLiteral);
    return true;
  }
  return false;
}

// InCode: the walk from pair `value`. Literals are written without leaving
// the walk; a match symbol goes on with its length in value. The plain form
// takes one bit per pair. The lookup form, at the root pair with the bits
// of a whole lookup at hand (none of them zero fill), takes a code of up to
// kLookupBits bits in one step, or its first kLookupBits bits and goes on
// from the pair they reach one bit a step; it takes the bits exactly as the
// plain form would, refills included.
template <Walk F>
inline Turn walkCode(Call& c) {
  unsigned p = c.value;
  const unsigned root = c.root();
  Turn turn = finished();
  for (;;) {
    if constexpr (F == Walk::Lookup) {
      unsigned index = 0;
      if (p == root && c.bits.filled == 0 && c.bits.peekLookup(index)) {
        const unsigned entry = c.w.codeLookup[index];
        const unsigned taken = entry & 0x0F;
        const unsigned value = (entry >> kLookupValueShift) & kLookupValueMask;
        // Entries that no tree of this member gives (a work area that
        // begin did not prepare) are not used.
        if (taken != 0 && taken <= kLookupBits && ((entry & kLookupLeaf) != 0 || value + 1 < c.nodeCount)) {
          c.bits.takeCode(taken);
          if ((entry & kLookupLeaf) == 0) {
            p = value;
          } else if (endsWalk(c, value, turn)) {
            return turn;
          }
          continue;
        }
      }
    }
    if (c.bits.realBits() == 0) {
      // Zero fill stands in for input that ended; a code never reads it.
      if (c.bits.filled != 0) return finished();
      if (c.bits.empty()) {
        c.value = p;
        c.count = root;
        return c.starved(State::InCode);
      }
      c.bits.refillForCode();
    }
    const unsigned v = c.w.nodeTable[p + c.bits.takeBit()];
    if (v < kLeafFlag) {
      p = v;
      continue;
    }
    if (endsWalk(c, v - kLeafFlag, turn)) return turn;
    p = root;
  }
}

// Reading a distance. `value` holds the match length until the upper part
// replaces it; from then on count holds the lower-bit count and the length.

// AwaitLookahead: at least 8 bits held for the upper part's lookup.
inline Turn takeLookahead(Call& c) {
  if (c.bits.held < 8 && !c.bits.topUp(c.lastInput)) {
    c.count = c.root();
    return suspendAt(State::AwaitLookahead);
  }
  return goOnAt(State::AwaitRoom);
}

// AwaitRoom: a match is copied only whole, so it needs more room than its
// length; then the upper part of its distance.
inline Turn readUpperPart(Call& c) {
  if (c.roomLeft() <= c.value) return suspendAt(State::AwaitRoom);
  const unsigned length = c.value;
  const unsigned upper = distanceLookup[c.bits.peek(8)];
  c.bits.drop(distanceLengths[upper]);
  c.value = upper;
  c.count = lowerBitCount(c.w.outputPosition + static_cast<std::uint32_t>(c.produced())) << 8 | length;
  return goOnAt(State::AwaitLowerBits);
}

// AwaitLowerBits: the lower bits of the distance, then the copy; the next
// item follows.
inline Turn copyMatchOut(Call& c) {
  // The room was tested before the wait, but this call's room is new.
  const unsigned length = c.count & 0xFF;
  if (c.roomLeft() <= length) return suspendAt(State::AwaitLowerBits);
  const unsigned lowerBits = c.count >> 8;
  if (c.bits.held < lowerBits && !c.bits.topUp(c.lastInput)) return suspendAt(State::AwaitLowerBits);
  const unsigned distance = (c.value << lowerBits) + c.bits.peek(lowerBits) + 1;
  c.bits.drop(lowerBits);
  copyMatch(c.put, c.out, c.w.window, length, distance);
  c.put += length;
  return goOnAt(State::AfterLiteral);
}

// The one way out of a call. A suspension keeps the working copy for the
// next call and brings the window up to date; the end of the member leaves
// the resume fields and the window as they are. Both report the counts and
// advance outputPosition.
inline std::uint8_t leave(Call& c, Turn turn, const std::uint8_t* in, std::uint16_t* inCount,
                          std::uint16_t* outCount) {
  WorkArea& w = c.w;
  const std::size_t produced = c.produced();
  if (turn.kind == Turn::Kind::Suspend) {
    w.resumeState = static_cast<std::uint8_t>(turn.at);
    w.bitBuffer = static_cast<std::uint16_t>(c.bits.buffer);
    w.bitsHeld = static_cast<std::uint8_t>(c.bits.held | c.bits.filled << 4);
    w.heldValue = static_cast<std::uint16_t>(c.value);
    w.heldCount = static_cast<std::uint16_t>(c.count);
    w.nodeCount = static_cast<std::uint16_t>(c.nodeCount);
    updateWindow(w.window, c.out, produced);
  }
  *inCount = static_cast<std::uint16_t>(c.bits.next - in);
  *outCount = static_cast<std::uint16_t>(produced);
  w.outputPosition = advancePosition(w.outputPosition, produced);
  return turn.kind == Turn::Kind::Suspend ? 0 : 1;
}

template <Walk F>
std::uint8_t decode(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                    std::uint16_t* outCount, WorkArea& w, std::uint8_t lastInput) {
  Call c{w,
         {in, in + *inCount, w.bitBuffer, w.bitsHeld & 0x0Fu, unsigned{w.bitsHeld} >> 4},
         out,
         out,
         out + *outCount,
         lastInput != 0,
         w.heldValue,
         w.heldCount,
         w.nodeCount};
  State state = static_cast<State>(w.resumeState);

  // Each case runs its state's helper and falls through to the next state
  // when that is where the helper goes on; any other turn leaves the switch.
  for (;;) {
    Turn turn = finished();
    switch (state) {
      case State::AwaitCountLow:
        turn = readCountLow(c);
        if (!turn.goesOnAt(State::AwaitCountHigh)) break;
        [[fallthrough]];
      case State::AwaitCountHigh:
        turn = readCountHigh(c);
        if (!turn.goesOnAt(State::AwaitWidth)) break;
        [[fallthrough]];
      case State::AwaitWidth:
        turn = readWidth(c);
        if (!turn.goesOnAt(State::AwaitEntries)) break;
        [[fallthrough]];
      case State::AwaitEntries:
        turn = readEntries<F>(c);
        if (!turn.goesOnAt(State::AfterLiteral)) break;
        [[fallthrough]];
      case State::AfterLiteral:
        turn = startItem(c);
        if (!turn.goesOnAt(State::InCode)) break;
        [[fallthrough]];
      case State::InCode:
        turn = walkCode<F>(c);
        if (!turn.goesOnAt(State::AwaitLookahead)) break;
        [[fallthrough]];
      case State::AwaitLookahead:
        turn = takeLookahead(c);
        if (!turn.goesOnAt(State::AwaitRoom)) break;
        [[fallthrough]];
      case State::AwaitRoom:
        turn = readUpperPart(c);
        if (!turn.goesOnAt(State::AwaitLowerBits)) break;
        [[fallthrough]];
      case State::AwaitLowerBits:
        turn = copyMatchOut(c);
        break;
    }
    if (turn.kind != Turn::Kind::GoOn) return leave(c, turn, in, inCount, outCount);
    state = turn.at;
  }
}

template <Walk F>
std::uint8_t stepWith(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out, std::uint16_t* outCount,
                      void* work, std::uint8_t lastInput) {
  WorkArea& w = *static_cast<WorkArea*>(work);
  if (!resumable(w)) {
    *inCount = 0;
    *outCount = 0;
    return 1;
  }
  if (*outCount == 0) {
    // No room for even a literal: nothing to do until room is offered.
    *inCount = 0;
    return 0;
  }
  return decode<F>(in, inCount, out, outCount, w, lastInput);
}

}  // namespace

std::uint16_t workAreaSize() { return kWorkAreaSize; }

void begin(void* work) {
  WorkArea& w = *static_cast<WorkArea*>(work);
  w.resumeState = static_cast<std::uint8_t>(State::AwaitCountLow);
  w.bitsHeld = 0;
  w.heldCount = 0;
  w.nodeCount = 0;
  w.outputPosition = kFirstPosition;
}

std::uint8_t step(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                  std::uint16_t* outCount, void* work, std::uint8_t lastInput) {
  return stepWith<Walk::Lookup>(in, inCount, out, outCount, work, lastInput);
}

namespace {

constexpr MethodDecoder kDecoder{workAreaSize, begin, step};
constexpr MethodDecoder kPlainWalkDecoder{workAreaSize, begin, stepWith<Walk::Plain>};

}  // namespace

const MethodDecoder* decoder() { return &kDecoder; }

const MethodDecoder* plainWalkDecoder() { return &kPlainWalkDecoder; }

}  // namespace sfx::method11
