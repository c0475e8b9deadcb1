// The adaptive model of method 10: code history, layout switch, width growth,
// new entries and the replacement scan. The decoder runs it after each code's
// string is written; the encoder runs the very same functions after each code
// it emits, so both sides always hold the same dictionary.
#pragma once

#include <cstdint>

#include "decoders/method10_decoder.h"
#include "decoders/method10_words.h"

namespace sfx::method10 {

// Working copy of the state block, held in locals while a call runs and
// written back to the WorkArea only when it suspends.
struct Registers {
  unsigned codeWidth;
  unsigned widthLimit;
  unsigned layout;
  unsigned entryCount;
  unsigned firstByte;
  int previousCode;
  int currentCode;
  unsigned scanPosition;
  unsigned stackDepth;
  int entryCodeCount;
  int historyPosition;
  unsigned markerPending;
  unsigned repeatsLeft;
  unsigned repeatByte;
  unsigned bitPosition;
  unsigned flagBit;
  unsigned bitCount;
};

inline Registers loadRegisters(const StateBlock& s) {
  return Registers{s.codeWidth,      s.widthLimit,      s.layout,        s.entryCount,
                   s.firstByte,      s.previousCode,    s.currentCode,   s.scanPosition,
                   s.stackDepth,     s.entryCodeCount,  s.historyPosition, s.markerPending,
                   s.repeatsLeft,    s.repeatByte,      s.bitPosition,   s.flagBit,
                   s.bitCount};
}

inline void storeRegisters(StateBlock& s, const Registers& r) {
  s.codeWidth = static_cast<std::uint8_t>(r.codeWidth);
  s.widthLimit = static_cast<std::uint16_t>(r.widthLimit);
  s.layout = static_cast<std::uint8_t>(r.layout);
  s.entryCount = static_cast<std::uint16_t>(r.entryCount);
  s.firstByte = static_cast<std::uint16_t>(r.firstByte);
  s.previousCode = static_cast<std::int16_t>(r.previousCode);
  s.currentCode = static_cast<std::int16_t>(r.currentCode);
  s.scanPosition = static_cast<std::uint16_t>(r.scanPosition);
  s.stackDepth = static_cast<std::uint16_t>(r.stackDepth);
  s.entryCodeCount = static_cast<std::int16_t>(r.entryCodeCount);
  s.historyPosition = static_cast<std::int16_t>(r.historyPosition);
  s.markerPending = static_cast<std::uint16_t>(r.markerPending);
  s.repeatsLeft = static_cast<std::uint16_t>(r.repeatsLeft);
  s.repeatByte = static_cast<std::uint16_t>(r.repeatByte);
  s.bitPosition = static_cast<std::uint16_t>(r.bitPosition);
  s.flagBit = static_cast<std::uint16_t>(r.flagBit);
  s.bitCount = static_cast<std::uint16_t>(r.bitCount);
}

// The entry count at which a code of `width` bits no longer holds every
// entry: 2^width in the flagged layout, 2^width - 256 in the shared one,
// where the values below 257 are the literals and the end code.
inline unsigned widthLimitFor(unsigned width, unsigned layout) {
  return (1u << width) - (layout == kSharedLayout ? 256u : 0u);
}

// What a scan found: the entry to overwrite and the entry where it stopped.
struct ScanResult {
  unsigned candidate;
  unsigned stop;
};

// The replacement scan below over the counters `age` (indexed by entry) from
// the entry behind `start`. It takes and returns plain values, so that the
// caller's working copy can stay in registers.
inline ScanResult scanCounters(std::uint8_t* age, unsigned start) {
  unsigned best = 256;  // above any counter: the first entry seen is taken
  unsigned candidate = 1;
  // The entries run from the one behind `start` up to 7935, then from 1 up
  // to `start` itself; each run is scanned without wrap or end tests.
  unsigned i = start >= kMaxEntries ? 1 : start + 1;
  for (;;) {
    const unsigned last = i > start ? kMaxEntries : start;
    if constexpr (words::kWordLanes) {
      // Eight counters a step: the scan ends in the first lane that holds
      // 1, and the lanes up to it are aged together. Before that lane every
      // counter is 0 or 2 and more, so the lowest is the first 0 if there
      // is one, else the 1 itself; only a block without a 1 needs a search.
      while (i + 7 <= last) {
        const std::uint64_t v = words::load(age + i);
        const std::uint64_t ones = words::lanesEqual(v, 1);
        const unsigned n = ones != 0 ? words::firstFlagged(ones) + 1 : 8;
        const std::uint64_t mask = words::firstLanes(n);
        if (best != 0) {
          const std::uint64_t zeros = words::zeroLanes(v) & mask;
          if (zeros != 0) {
            best = 0;
            candidate = i + words::firstFlagged(zeros);
          } else if (ones != 0) {
            best = 1;
            candidate = i + n - 1;
          } else {
            const unsigned lowest = words::lowestLane(v);
            if (lowest < best) {
              best = lowest;
              candidate = i + words::firstFlagged(words::lanesEqual(v, static_cast<std::uint8_t>(lowest)));
            }
          }
        }
        words::store(age + i, (words::decremented(v) & mask) | (v & ~mask));
        if (ones != 0) {
          return ScanResult{candidate, i + n - 1};
        }
        i += 8;
      }
    }
    for (; i <= last; ++i) {
      const unsigned a = age[i];
      age[i] = static_cast<std::uint8_t>(a - 1);
      if (a < best) {
        best = a;
        candidate = i;
      }
      if (a == 1) {
        return ScanResult{candidate, i};
      }
    }
    if (last == start) break;
    i = 1;
  }
  return ScanResult{candidate, start};
}

// Chooses the entry that a new entry overwrites once the dictionary is full:
// from the entry behind scanPosition onward (7935 wraps to 1) every entry
// passed is aged by one, and the first one with the lowest counter seen is
// taken. The scan stops at the first counter that reaches 0, or after a full
// circle, and never passes more than 7935 entries.
inline unsigned replacementScan(WorkArea& w, Registers& r) {
  const ScanResult found = scanCounters(w.ageTable, r.scanPosition);
  r.scanPosition = found.stop;
  return found.candidate;
}

// The first half of the update after a code (r.currentCode, whose string began
// with the low byte of r.firstByte): notes the code in the history, switches
// layout and grows the width as needed, and returns the slot of the entry to
// make, which after a full dictionary is the scan's choice. Returns 0 for the
// first code of a member, which makes no entry.
inline unsigned chooseNewEntry(WorkArea& w, Registers& r) {
  if (r.previousCode == 0) return 0;

  // The history slots hold only 0 and 1 (begin clears them).
  const int slot = r.historyPosition;
  const int isEntry = r.currentCode > 0 ? 1 : 0;
  r.entryCodeCount += isEntry - (w.codeHistory[slot] != 0 ? 1 : 0);
  w.codeHistory[slot] = static_cast<std::uint8_t>(isEntry);
  r.historyPosition = (slot + 1 >= static_cast<int>(kHistorySlots)) ? 0 : slot + 1;

  const unsigned wanted = r.entryCodeCount < kSharedThreshold ? kFlaggedLayout : kSharedLayout;
  if (wanted != r.layout) {
    r.layout = wanted;
    r.widthLimit = widthLimitFor(r.codeWidth, r.layout);
  }

  if (r.entryCount < kMaxEntries) {
    ++r.entryCount;
    if (r.entryCount >= r.widthLimit && r.codeWidth < kMaxCodeWidth) {
      ++r.codeWidth;
      r.widthLimit = widthLimitFor(r.codeWidth, r.layout);
    }
    return r.entryCount;
  }
  return replacementScan(w, r);
}

// The second half: defines entry `slot` (nonzero) as the previous code's
// string followed by the first byte of the current one.
inline void defineEntry(WorkArea& w, const Registers& r, unsigned slot) {
  w.prefixTable[slot] = static_cast<std::int16_t>(r.previousCode);
  w.suffixTable[slot] = static_cast<std::uint8_t>(r.firstByte);
  w.ageTable[slot] = kAgeNew;
}

// The whole update after a code's string has been written.
inline void updateModel(WorkArea& w, Registers& r) {
  const unsigned slot = chooseNewEntry(w, r);
  if (slot != 0) defineEntry(w, r, slot);
  r.previousCode = r.currentCode;
}

}  // namespace sfx::method10
