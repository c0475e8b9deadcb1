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
  if (state < static_cast<unsigned>(State::AwaitWidth)) return true;
  if (w.nodeCount < 2 || w.nodeCount > kMaxNodes) return false;
  if (state == static_cast<unsigned>(State::AwaitWidth)) return true;
  if (state == static_cast<unsigned>(State::AwaitEntries)) {
    const unsigned width = w.heldValue >> 8;
    return w.heldCount >= 1 && w.heldCount <= w.nodeCount && width >= 1 && width <= 16 &&
           (w.heldValue & 0xFF) <= 2 && w.bitsHeld <= 7;
  }
  if ((w.bitsHeld & 0x0F) < (w.bitsHeld >> 4)) return false;
  switch (static_cast<State>(state)) {
    case State::InCode:
      return w.heldValue + 1u < w.nodeCount;
    case State::AwaitRoom:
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

std::uint8_t decode(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                    std::uint16_t* outCount, WorkArea& w, std::uint8_t lastInput) {
  BitReader r{in, in + *inCount, w.bitBuffer, w.bitsHeld & 0x0Fu, unsigned{w.bitsHeld} >> 4};
  std::uint8_t* put = out;
  std::uint8_t* const outEnd = out + *outCount;
  unsigned value = w.heldValue;
  unsigned count = w.heldCount;
  unsigned nodeCount = w.nodeCount;
  State state = static_cast<State>(w.resumeState);

  // Scratch of the states below, declared here so that every case reaches them.
  EntryBytes entry{};
  unsigned width = 0, p = 0, v = 0, symbol = 0;
  unsigned length = 0, upper = 0, lowerBits = 0, distance = 0;

  auto report = [&]() {
    const std::size_t produced = static_cast<std::size_t>(put - out);
    *inCount = static_cast<std::uint16_t>(r.next - in);
    *outCount = static_cast<std::uint16_t>(produced);
    w.outputPosition = advancePosition(w.outputPosition, produced);
  };
  // The one exit that keeps the state for the next call.
  auto suspend = [&](State at) -> std::uint8_t {
    w.resumeState = static_cast<std::uint8_t>(at);
    w.bitBuffer = static_cast<std::uint16_t>(r.buffer);
    w.bitsHeld = static_cast<std::uint8_t>(r.held | r.filled << 4);
    w.heldValue = static_cast<std::uint16_t>(value);
    w.heldCount = static_cast<std::uint16_t>(count);
    w.nodeCount = static_cast<std::uint16_t>(nodeCount);
    updateWindow(w.window, out, static_cast<std::size_t>(put - out));
    report();
    return 0;
  };
  auto finish = [&]() -> std::uint8_t {
    report();
    return 1;
  };
  auto root = [&]() { return nodeCount - 2; };

  for (;;) {
    switch (state) {
      case State::AwaitCountLow:
        if (r.empty()) return lastInput ? finish() : suspend(State::AwaitCountLow);
        count = *r.next++;
        [[fallthrough]];
      case State::AwaitCountHigh:
        if (r.empty()) return lastInput ? finish() : suspend(State::AwaitCountHigh);
        nodeCount = count | unsigned{*r.next++} << 8;
        // Fewer than two entries hold no root pair; more than 629 do not fit.
        if (nodeCount < 2 || nodeCount > kMaxNodes) return finish();
        count = nodeCount;
        [[fallthrough]];
      case State::AwaitWidth:
        if (r.empty()) return lastInput ? finish() : suspend(State::AwaitWidth);
        width = *r.next++;
        if (width == 0 || width > 16) return finish();
        value = width << 8;  // no bytes of the first entry held yet
        count = nodeCount;
        r.buffer = 0;
        r.held = 0;
        [[fallthrough]];
      case State::AwaitEntries:
        width = value >> 8;
        entry = {r.buffer, value & 0xFFu, r.held};
        while (count > 0) {
          while (!entry.complete(width)) {
            if (r.empty()) {
              if (lastInput) return finish();
              value = entry.heldBytes | width << 8;
              r.buffer = entry.bytes;
              r.held = entry.used;
              r.filled = 0;
              return suspend(State::AwaitEntries);
            }
            entry.add(*r.next++);
          }
          w.nodeTable[nodeCount - count] = rewriteEntry(entry.take(width), nodeCount);
          --count;
        }
        // Items begin right behind the last entry, maybe inside its last byte.
        r.buffer = entry.bytes >> entry.used;
        r.held = entry.heldBytes == 0 ? 0 : 8 - entry.used;
        r.filled = 0;
        std::memset(w.window, ' ', kWindowSize);
        [[fallthrough]];
      case State::AfterLiteral:
        value = root();
        [[fallthrough]];
      case State::InCode:
        // The walk, one bit per pair; literals loop here without leaving it.
        p = value;
        for (;;) {
          if (r.realBits() == 0) {
            // Zero fill stands in for input that ended; a code never reads it.
            if (r.filled != 0) return finish();
            if (r.empty()) {
              if (lastInput) return finish();
              value = p;
              count = root();
              return suspend(State::InCode);
            }
            r.refillForCode();
          }
          v = w.nodeTable[p + (r.buffer & 1u)];
          r.buffer >>= 1;
          --r.held;
          if (v < kLeafFlag) {
            p = v;
            continue;
          }
          symbol = v - kLeafFlag;
          if (symbol >= kEndSymbol) break;
          *put++ = static_cast<std::uint8_t>(symbol);
          if (put == outEnd) {
            value = root();
            count = root();
            return suspend(State::AfterLiteral);
          }
          p = root();
        }
        if (symbol == kEndSymbol || symbol > kLargestSymbol) return finish();
        value = symbol - kLengthBias;
        [[fallthrough]];
      case State::AwaitLookahead:
        if (r.held < 8 && !r.topUp(lastInput)) {
          count = root();
          return suspend(State::AwaitLookahead);
        }
        [[fallthrough]];
      case State::AwaitRoom:
        // A match is copied only whole: it needs more room than its length.
        if (static_cast<std::size_t>(outEnd - put) <= value) return suspend(State::AwaitRoom);
        length = value;
        upper = distanceLookup[r.peek(8)];
        r.drop(distanceLengths[upper]);
        value = upper;
        count = lowerBitCount(w.outputPosition + static_cast<std::uint32_t>(put - out)) << 8 | length;
        [[fallthrough]];
      case State::AwaitLowerBits:
        // The room was tested before the wait, but this call's room is new.
        length = count & 0xFF;
        if (static_cast<std::size_t>(outEnd - put) <= length) return suspend(State::AwaitLowerBits);
        lowerBits = count >> 8;
        if (r.held < lowerBits && !r.topUp(lastInput)) return suspend(State::AwaitLowerBits);
        distance = (value << lowerBits) + r.peek(lowerBits) + 1;
        r.drop(lowerBits);
        copyMatch(put, out, w.window, length, distance);
        put += length;
        state = State::AfterLiteral;
        break;
    }
  }
}

constexpr MethodDecoder kDecoder{workAreaSize, begin, step};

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
  return decode(in, inCount, out, outCount, w, lastInput);
}

const MethodDecoder* decoder() { return &kDecoder; }

}  // namespace sfx::method11
