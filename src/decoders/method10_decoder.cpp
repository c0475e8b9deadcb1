#include "decoders/method10_decoder.h"

#include <cstddef>
#include <cstring>

#include "decoders/method10_model.h"
#include "decoders/method10_words.h"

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

// Puts the string of code `c` (not the end code) on outputStack, last byte
// first, setting the age counter of every entry on its chain to 4. A code
// beyond the defined entries yields FFh. A damaged chain that leaves the
// defined entries, or runs longer than the dictionary (a loop), is cut there
// and rooted at FFh as well, so the walk never leaves the tables or the stack.
// Returns the string's first eight bytes (fewer for a shorter string) as one
// word, first byte in the lowest lane, so that a short string can be written
// without reading the stack back.
inline std::uint64_t pushString(WorkArea& w, Registers& r, int c) {
  unsigned depth = 0;
  std::uint64_t head = 0;
  int e = c;
  // One test covers both ends of the defined range: e - 1 wraps for the
  // literals (negative) and stops at entries beyond entryCount.
  while (static_cast<unsigned>(e - 1) < r.entryCount && depth < kMaxEntries) {
    w.ageTable[e] = kAgeUsed;
    const std::uint8_t b = w.suffixTable[e];
    w.outputStack[depth++] = b;
    head = (head << 8) | b;
    e = w.prefixTable[e];
  }
  if (e > 0) e = 0;  // undefined, or a chain too long to be true
  r.firstByte = static_cast<unsigned>(-1 - e) & 0xFFFFu;
  w.outputStack[depth++] = static_cast<std::uint8_t>(r.firstByte);
  r.stackDepth = depth;
  return (head << 8) | (r.firstByte & 0xFFu);
}

// Reads one whole code from at least three bytes at `in`: three bytes hold
// any code with its flag from any bit position (at most 7 + 1 + 13 bits).
inline int readWholeCode(const std::uint8_t* in, unsigned& pos, Registers& r) {
  unsigned window = (in[pos] | (in[pos + 1] << 8) | (in[pos + 2] << 16)) >> r.bitPosition;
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
  return codeFromValue(value, r);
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
  if constexpr (words::kWordLanes) {
    // Eight bytes a move while the room takes a whole word. The word below a
    // short stack reaches into the state block in front of it; those lanes
    // are never counted as written.
    const std::uint8_t* stackBase =
        reinterpret_cast<const std::uint8_t*>(&w) + offsetof(WorkArea, outputStack);
    while (depth > 0 && room - put >= 8) {
      unsigned n = depth < 8 ? depth : 8;
      const std::uint64_t v = words::reversed(words::load(stackBase + depth - 8));
      const std::uint64_t markers = words::lanesEqual(v, kRunMarker) & words::firstLanes(n);
      if (markers != 0) n = words::firstFlagged(markers);
      words::store(out + put, v);
      if (n > 0) r.repeatByte = words::lane(v, n - 1);
      put += n;
      depth -= n;
      if (markers != 0) return;
    }
  }
  while (depth > 0 && put < room && w.outputStack[depth - 1] != kRunMarker) {
    r.repeatByte = w.outputStack[--depth];
    out[put++] = static_cast<std::uint8_t>(r.repeatByte);
  }
}

// Pops the bytes of outputStack through the run-length expansion; false when
// the room ran out first, with `stopped` telling whether within a run.
inline bool writeString(WorkArea& w, Registers& r, std::uint8_t* out, unsigned& put,
                        unsigned room, ResumeState& stopped) {
  unsigned depth = r.stackDepth;
  while (depth > 0) {
    if (r.markerPending == 0) {
      writePlainBytes(w, r, out, put, room, depth);
      if (depth == 0) break;
      if (w.outputStack[depth - 1] != kRunMarker) {
        r.stackDepth = depth;
        stopped = ResumeState::WriteString;
        return false;
      }
      r.markerPending = 1;
      --depth;
      continue;
    }
    // The byte after a marker is its count: 0 stands for a plain 90h, which
    // does not become repeatByte; n repeats repeatByte n - 1 more times.
    const unsigned count = w.outputStack[depth - 1];
    if (count == 0) {
      if (put == room) {
        r.stackDepth = depth;
        stopped = ResumeState::WriteString;
        return false;
      }
      out[put++] = kRunMarker;
      r.markerPending = 0;
      --depth;
      continue;
    }
    r.markerPending = 0;
    --depth;
    r.repeatsLeft = count - 1;
    if (!writeRepeats(r, out, put, room)) {
      r.stackDepth = depth;
      stopped = ResumeState::WriteRepeats;
      return false;
    }
  }
  r.stackDepth = 0;
  return true;
}

// How the run of whole codes in `fastCodes` stopped.
enum class FastStop {
  ByteWise,     // fewer than three input bytes left: read the next code bit by bit
  EndCode,      // the end code was read
  StringLeft,   // a string is on the stack that the general writer must finish
  RoomUsed,     // the room is used up at a code boundary
};

// Decodes whole codes while three input bytes remain: a code read in one
// piece, its string walked, and a short string without markers written in
// one word; anything else is left to the writer on the stack.
inline FastStop fastCodes(WorkArea& w, Registers& r, const std::uint8_t* in, unsigned have,
                          unsigned& pos, std::uint8_t* out, unsigned room, unsigned& put) {
  for (;;) {
    if (put == room) return FastStop::RoomUsed;
    if (have - pos < 3) return FastStop::ByteWise;
    r.currentCode = readWholeCode(in, pos, r);
    if (r.currentCode == 0) return FastStop::EndCode;
    const std::uint64_t head = pushString(w, r, r.currentCode);
    if constexpr (!words::kWordLanes) return FastStop::StringLeft;
    const unsigned n = r.stackDepth;
    if (n > 8 || room - put < 8 || r.markerPending != 0 ||
        (words::lanesEqual(head, kRunMarker) & words::firstLanes(n)) != 0) {
      return FastStop::StringLeft;
    }
    words::store(out + put, head);
    put += n;
    r.repeatByte = words::lane(head, n - 1);
    r.stackDepth = 0;
    updateModel(w, r);
  }
}

constexpr MethodDecoder kDecoder{&workAreaSize, &begin, &step};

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
  std::memset(w.codeHistory, 0, sizeof w.codeHistory);
}

std::uint8_t step(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
                  std::uint16_t* outCount, void* work, std::uint8_t lastInput) {
  WorkArea& w = *static_cast<WorkArea*>(work);
  Registers r = loadRegisters(w.state);
  const unsigned have = *inCount;
  const unsigned room = *outCount;
  unsigned pos = 0;
  unsigned put = 0;
  ResumeState state = w.resumeState > static_cast<std::uint16_t>(ResumeState::AwaitLastByte)
                          ? ResumeState::AtCode
                          : static_cast<ResumeState>(w.resumeState);

  // The one exit that keeps the state for the next call.
  auto suspend = [&](ResumeState at) -> std::uint8_t {
    storeRegisters(w.state, r);
    w.resumeState = static_cast<std::uint16_t>(at);
    *inCount = static_cast<std::uint16_t>(pos);
    *outCount = static_cast<std::uint16_t>(put);
    return 0;
  };
  // The member is done; the work area is not used again before `begin`.
  auto finish = [&](unsigned consumed) -> std::uint8_t {
    *inCount = static_cast<std::uint16_t>(consumed);
    *outCount = static_cast<std::uint16_t>(put);
    return 1;
  };
  // Out of input where a code needs a byte.
  auto starved = [&](ResumeState at) -> std::uint8_t {
    return lastInput != 0 ? finish(pos) : suspend(at);
  };

  for (;;) {
    switch (state) {
      case ResumeState::AtCode: {
        const FastStop stop = fastCodes(w, r, in, have, pos, out, room, put);
        if (stop == FastStop::EndCode) return finish(have);
        if (stop == FastStop::RoomUsed) {
          if (pos == have && lastInput != 0) return finish(pos);
          return suspend(ResumeState::AtCode);
        }
        if (stop == FastStop::StringLeft) {
          state = ResumeState::WriteString;
          break;
        }
        r.bitCount = r.codeWidth;  // FastStop::ByteWise
      }
        [[fallthrough]];
      case ResumeState::AwaitFlag:
        if (r.layout == kFlaggedLayout) {
          if (pos == have) return starved(ResumeState::AwaitFlag);
          r.flagBit = (in[pos] >> r.bitPosition) & 1u;
          if (++r.bitPosition == 8) {
            r.bitPosition = 0;
            ++pos;
          }
          r.bitCount = r.flagBit != 0 ? r.codeWidth : 8;
        }
        [[fallthrough]];
      case ResumeState::AwaitValue: {
        if (pos == have) return starved(ResumeState::AwaitValue);
        const unsigned n = r.bitCount;
        const unsigned left = 8 - r.bitPosition;
        const unsigned bits = in[pos] >> r.bitPosition;
        if (left > n) {
          r.bitPosition += n;
          r.currentCode = codeFromValue(bits & lowBits(n), r);
          if (r.currentCode == 0) return finish(have);
          pushString(w, r, r.currentCode);
          state = ResumeState::WriteString;
          break;
        }
        ++pos;
        // From here on currentCode gathers the value, bitCount counts the
        // bits gathered and bitPosition the bits still missing.
        r.currentCode = static_cast<int>(bits);
        r.bitCount = left;
        r.bitPosition = n - left;
      }
        [[fallthrough]];
      case ResumeState::AwaitMiddleByte:
        if (r.bitPosition >= 8) {
          if (pos == have) return starved(ResumeState::AwaitMiddleByte);
          r.currentCode |= static_cast<int>(in[pos] << r.bitCount);
          ++pos;
          r.bitCount += 8;
          r.bitPosition -= 8;
        }
        [[fallthrough]];
      case ResumeState::AwaitLastByte:
        if (r.bitPosition > 0) {
          if (pos == have) return starved(ResumeState::AwaitLastByte);
          // The byte stays current with bitPosition bits of it used.
          r.currentCode |= static_cast<int>((in[pos] & lowBits(r.bitPosition)) << r.bitCount);
        }
        r.bitCount += r.bitPosition;
        r.currentCode = codeFromValue(static_cast<unsigned>(r.currentCode), r);
        if (r.currentCode == 0) return finish(have);
        pushString(w, r, r.currentCode);
        state = ResumeState::WriteString;
        break;
      case ResumeState::WriteRepeats:
        if (!writeRepeats(r, out, put, room)) return suspend(ResumeState::WriteRepeats);
        state = ResumeState::WriteString;
        break;
      case ResumeState::WriteString: {
        ResumeState stopped = ResumeState::WriteString;
        if (!writeString(w, r, out, put, room, stopped)) return suspend(stopped);
        updateModel(w, r);
        state = ResumeState::AtCode;
        break;
      }
    }
  }
}

const MethodDecoder* decoder() { return &kDecoder; }

}  // namespace sfx::method10
