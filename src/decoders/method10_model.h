// The adaptive model of method 10: code history, layout switch, width growth,
// new entries and the replacement scan. The decoder runs it after each code's
// string is written; the encoder runs the very same functions after each code
// it emits, so both sides always hold the same dictionary.
#pragma once

#include <cstdint>

#include "decoders/method10_decoder.h"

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

// Chooses the entry that a new entry overwrites once the dictionary is full:
// from the entry behind scanPosition onward (7935 wraps to 1) every entry
// passed is aged by one, and the first one with the lowest counter seen is
// taken. The scan stops at the first counter that reaches 0, or after a full
// circle, and never passes more than 7935 entries.
inline unsigned replacementScan(WorkArea& w, Registers& r) {
  unsigned i = r.scanPosition;
  unsigned best = 257;
  unsigned candidate = 1;
  for (;;) {
    i = (i >= kMaxEntries) ? 1 : i + 1;
    const unsigned age = w.ageTable[i];
    if (age < best) {
      best = age;
      candidate = i;
    }
    w.ageTable[i] = static_cast<std::uint8_t>(age - 1);
    if (w.ageTable[i] == 0 || i == r.scanPosition) break;
  }
  r.scanPosition = i;
  return candidate;
}

// The first half of the update after a code (r.currentCode, whose string began
// with the low byte of r.firstByte): notes the code in the history, switches
// layout and grows the width as needed, and returns the slot of the entry to
// make, which after a full dictionary is the scan's choice. Returns 0 for the
// first code of a member, which makes no entry.
inline unsigned chooseNewEntry(WorkArea& w, Registers& r) {
  if (r.previousCode == 0) return 0;

  const int slot = r.historyPosition;
  if (w.codeHistory[slot] == 1) --r.entryCodeCount;
  const bool isEntry = r.currentCode > 0;
  w.codeHistory[slot] = isEntry ? 1 : 0;
  if (isEntry) ++r.entryCodeCount;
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
