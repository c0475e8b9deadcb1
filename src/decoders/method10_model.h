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

// One counter of the scan: ages entry i, which becomes the candidate when
// its counter is below the best seen. True when the scan stops there (the
// counter reached 0).
inline bool scanEntry(std::uint8_t* age, unsigned i, unsigned& best, unsigned& candidate) {
  const unsigned a = age[i];
  age[i] = static_cast<std::uint8_t>(a - 1);
  if (a < best) {
    best = a;
    candidate = i;
  }
  return a == 1;
}

// The replacement scan (replacementScan below) over the counters `age`,
// indexed by entry, from the entry behind `start` (1 to 7935). Both forms
// take and return plain values, so that the caller's working copy can stay
// in registers, and both leave the same counters and return the same result.
//
// The plain form, one counter at a time, as the rule reads.
inline ScanResult scanCountersPlain(std::uint8_t* age, unsigned start) {
  unsigned best = 256;  // above any counter: the first entry seen is taken
  unsigned candidate = 1;
  unsigned i = start;
  for (unsigned passed = 0; passed < kMaxEntries; ++passed) {
    i = i >= kMaxEntries ? 1 : i + 1;
    if (scanEntry(age, i, best, candidate)) break;
  }
  return ScanResult{candidate, i};
}

// The first lowest counter over a whole circle from the entry behind
// `start`: the candidate of a scan that went full circle without meeting a
// 0 or a 1, found afterwards. Every counter it passed was 2 or more and is
// now one less, so the order of the counters is as it was.
inline unsigned firstLowestCounter(const std::uint8_t* age, unsigned start) {
  unsigned best = 256;
  unsigned candidate = 1;
  unsigned i = start;
  for (unsigned passed = 0; passed < kMaxEntries; ++passed) {
    i = i >= kMaxEntries ? 1 : i + 1;
    if (age[i] < best) {
      best = age[i];
      candidate = i;
    }
  }
  return candidate;
}

// The same scan eight counters a step wherever the next eight lie before the
// wrap from 7935 to 1 and within the circle; the rest one at a time. It
// rests on what the counters before the stop can be: the scan stops at the
// first 1, so every counter passed before it is 0 or 2 and more. The
// candidate is therefore the first 0 passed if there is one, else the 1 the
// scan stops at, and only a full circle without either needs the lowest
// counter, found after it. So a step needs only the lanes that hold 0 or 1:
// eight counters without one are aged together, and a step that meets a 0
// or a 1 passes the lanes up to it. Most scans end within their first
// eight counters, and this form finds where without a branch per counter.
inline ScanResult scanCountersWords(std::uint8_t* age, unsigned start) {
  // Most scans stop at a 1 among the first eight counters, none of which is
  // 0 before it: that case first, on its own.
  if (start + 8 <= kMaxEntries) {
    const std::uint64_t v = words::load(age + start + 1);
    const std::uint64_t low = words::zeroLanes(v & ~words::kOnes);
    const unsigned k = low != 0 ? words::firstFlagged(low) : 0;
    if (low != 0 && words::lane(v, k) == 1) {
      words::store(age + start + 1, v - (words::kOnes & (low ^ (low - 1))));
      return ScanResult{start + 1 + k, start + 1 + k};
    }
  }
  bool zeroSeen = false;
  unsigned candidate = 1;  // the first 0, once zeroSeen
  unsigned i = start;
  for (unsigned passed = 0; passed < kMaxEntries;) {
    const unsigned next = i >= kMaxEntries ? 1 : i + 1;
    if (next + 7 > kMaxEntries || passed + 8 > kMaxEntries) {
      i = next;
      ++passed;
      const unsigned a = age[i];
      age[i] = static_cast<std::uint8_t>(a - 1);
      if (a == 0 && !zeroSeen) {
        zeroSeen = true;
        candidate = i;
      }
      if (a == 1) return ScanResult{zeroSeen ? candidate : i, i};
      continue;
    }
    const std::uint64_t v = words::load(age + next);
    const std::uint64_t low = words::zeroLanes(v & ~words::kOnes);  // lanes holding 0 or 1
    if (low == 0) {
      // Every lane 2 or more: less one each, without a borrow between lanes.
      words::store(age + next, v - words::kOnes);
      i = next + 7;
      passed += 8;
      continue;
    }
    // Lane k is the first 0 or 1; the lanes up to it are passed.
    const unsigned k = words::firstFlagged(low);
    const std::uint64_t lanes = low ^ (low - 1);  // the bits of lanes 0 to k
    i = next + k;
    if (words::lane(v, k) == 1) {
      // The stop: every lane up to it is 1 or more, none borrows.
      words::store(age + next, v - (words::kOnes & lanes));
      return ScanResult{zeroSeen ? candidate : i, i};
    }
    words::store(age + next, (words::decremented(v) & lanes) | (v & ~lanes));
    passed += k + 1;
    if (!zeroSeen) {
      zeroSeen = true;
      candidate = i;
    }
  }
  // A full circle: it ends where it began.
  if (!zeroSeen) candidate = firstLowestCounter(age, start);
  return ScanResult{candidate, i};
}

// Which form of the scan the model runs: eight counters a step where the
// byte lanes are in memory order (little-endian hosts), else one at a time.
enum class ScanForm { Plain, Words };
inline constexpr ScanForm kScanForm = words::kWordLanes ? ScanForm::Words : ScanForm::Plain;

template <ScanForm form = kScanForm>
inline ScanResult scanCounters(std::uint8_t* age, unsigned start) {
  if constexpr (form == ScanForm::Words) {
    return scanCountersWords(age, start);
  } else {
    return scanCountersPlain(age, start);
  }
}

// Chooses the entry that a new entry overwrites once the dictionary is full:
// from the entry behind scanPosition onward (7935 wraps to 1) every entry
// passed is aged by one, and the first one with the lowest counter seen is
// taken. The scan stops at the first counter that reaches 0, or after a full
// circle, and never passes more than 7935 entries.
template <ScanForm form = kScanForm>
inline unsigned replacementScan(WorkArea& w, Registers& r) {
  const ScanResult found = scanCounters<form>(w.ageTable, r.scanPosition);
  r.scanPosition = found.stop;
  return found.candidate;
}

// The first half of the update after a code (r.currentCode, whose string began
// with the low byte of r.firstByte): notes the code in the history, switches
// layout and grows the width as needed, and returns the slot of the entry to
// make, which after a full dictionary is the scan's choice. Returns 0 for the
// first code of a member, which makes no entry.
template <ScanForm form = kScanForm>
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
  return replacementScan<form>(w, r);
}

// The second half: defines entry `slot` (nonzero) as the previous code's
// string followed by the first byte of the current one.
inline void defineEntry(WorkArea& w, const Registers& r, unsigned slot) {
  w.prefixTable[slot] = static_cast<std::int16_t>(r.previousCode);
  w.suffixTable[slot] = static_cast<std::uint8_t>(r.firstByte);
  w.ageTable[slot] = kAgeNew;
}

// The whole update after a code's string has been written.
template <ScanForm form = kScanForm>
inline void updateModel(WorkArea& w, Registers& r) {
  const unsigned slot = chooseNewEntry<form>(w, r);
  if (slot != 0) defineEntry(w, r, slot);
  r.previousCode = r.currentCode;
}

}  // namespace sfx::method10
