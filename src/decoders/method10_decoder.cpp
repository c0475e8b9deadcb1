#include "decoders/method10_decoder.h"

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

// Puts the string of code `c` (not the end code) on outputStack, last byte
// first, setting the age counter of every entry on its chain to 4. A code
// beyond the defined entries yields FFh. A damaged chain that leaves the
// defined entries, or runs longer than the dictionary (a loop), is cut there
// and rooted at FFh as well, so the walk never leaves the tables or the stack.
inline void pushString(WorkArea& w, Registers& r, int c) {
  unsigned depth = 0;
  int e = c;
  while (e > 0) {
    if (static_cast<unsigned>(e) > r.entryCount || depth == kMaxEntries) {
      e = 0;
      break;
    }
    w.ageTable[e] = kAgeUsed;
    w.outputStack[depth++] = w.suffixTable[e];
    e = w.prefixTable[e];
  }
  r.firstByte = static_cast<unsigned>(-1 - e) & 0xFFFFu;
  w.outputStack[depth++] = static_cast<std::uint8_t>(r.firstByte);
  r.stackDepth = depth;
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

// Pops the bytes of outputStack through the run-length expansion; false when
// the room ran out first (resumeState then says whether in a run or not).
inline bool writeString(WorkArea& w, Registers& r, std::uint8_t* out, unsigned& put,
                        unsigned room, ResumeState& stopped) {
  unsigned depth = r.stackDepth;
  while (depth > 0) {
    // Plain bytes go straight through until a marker or the end of the room.
    if (r.markerPending == 0) {
      unsigned limit = room - put < depth ? room - put : depth;
      const std::uint8_t* top = w.outputStack + depth;
      unsigned n = 0;
      while (n < limit && top[-1 - static_cast<int>(n)] != kRunMarker) {
        out[put + n] = top[-1 - static_cast<int>(n)];
        ++n;
      }
      if (n > 0) {
        r.repeatByte = out[put + n - 1];
        put += n;
        depth -= n;
        continue;
      }
      if (w.outputStack[depth - 1] == kRunMarker) {
        r.markerPending = 1;
        --depth;
        continue;
      }
      r.stackDepth = depth;
      stopped = ResumeState::WriteString;
      return false;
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
      case ResumeState::AtCode:
        if (put == room) {
          if (pos == have && lastInput != 0) return finish(pos);
          return suspend(ResumeState::AtCode);
        }
        r.bitCount = r.codeWidth;
        if (have - pos >= 3) {
          // Three bytes hold any code with its flag from any bit position
          // (at most 7 + 1 + 13 bits), so the code is read in one piece.
          unsigned window = (in[pos] | (in[pos + 1] << 8) | (in[pos + 2] << 16)) >> r.bitPosition;
          unsigned used = r.bitPosition;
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
          r.currentCode = codeFromValue(value, r);
          if (r.currentCode == 0) return finish(have);
          pushString(w, r, r.currentCode);
          state = ResumeState::WriteString;
          break;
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
