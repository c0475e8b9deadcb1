// Helpers shared by the method-10 suites: a writer of hand-made code streams
// that follows the width and layout rules on its own, and a driver that feeds
// the decoder in chunks and pieces of room the way the member stream does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "decoders/method10_decoder.h"

namespace sfx::method10::testing {

// Writes codes least significant bit first, keeping its own count of entries,
// code width, history and layout so that every code has the width the
// decoder expects. It knows nothing of the strings behind the entries.
class StreamBuilder {
 public:
  StreamBuilder& literal(std::uint8_t b) {
    if (flagged_) {
      put(0, 1);
      put(b, 8);
    } else {
      put(255u - b, width_);
    }
    return after(false);
  }

  // Any entry code, defined or not; it must fit the current width.
  StreamBuilder& entry(unsigned e) {
    if (flagged_) {
      put(1, 1);
      put(e, width_);
    } else {
      put(e + 256u, width_);
    }
    return after(true);
  }

  StreamBuilder& literals(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) literal(b);
    return *this;
  }

  StreamBuilder& end() {
    if (flagged_) {
      put(1, 1);
      put(0, width_);
    } else {
      put(256, width_);
    }
    return *this;
  }

  // Raw bits, for damaged streams.
  StreamBuilder& bits(unsigned value, unsigned count) {
    put(value, count);
    return *this;
  }

  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    if (fill_ > 0) out.push_back(static_cast<std::uint8_t>(acc_));
    return out;
  }

  unsigned width() const { return width_; }
  bool flagged() const { return flagged_; }
  unsigned entries() const { return entries_; }
  unsigned codes() const { return codes_; }

 private:
  void put(unsigned value, unsigned count) {
    ASSERT_LT(value, 1u << count) << "code does not fit its width";
    for (unsigned i = 0; i < count; ++i) {
      acc_ |= ((value >> i) & 1u) << fill_;
      if (++fill_ == 8) {
        bytes_.push_back(static_cast<std::uint8_t>(acc_));
        acc_ = 0;
        fill_ = 0;
      }
    }
  }

  StreamBuilder& after(bool isEntry) {
    ++codes_;
    if (codes_ == 1) return *this;  // the first code makes no entry
    if (history_[slot_]) --entryCodes_;
    history_[slot_] = isEntry;
    if (isEntry) ++entryCodes_;
    slot_ = (slot_ + 1) % 500;
    const bool wantFlagged = entryCodes_ < 375;
    if (wantFlagged != flagged_) flagged_ = wantFlagged;
    if (entries_ < 7935) {
      ++entries_;
      const unsigned limit = (1u << width_) - (flagged_ ? 0u : 256u);
      if (entries_ >= limit) ++width_;
    }
    return *this;
  }

  std::vector<std::uint8_t> bytes_;
  unsigned acc_ = 0;
  unsigned fill_ = 0;
  unsigned width_ = 1;
  bool flagged_ = true;
  unsigned entries_ = 0;
  unsigned codes_ = 0;
  bool history_[500] = {};
  unsigned slot_ = 0;
  int entryCodes_ = 0;
};

struct Decoded {
  std::vector<std::uint8_t> bytes;
  bool finished = false;
  bool givenUp = false;  // the decoder gave the member up, having staged too much
  std::size_t calls = 0;
};

// Runs the decoder over `packed` as the member stream does: chunks of at most
// `chunk` bytes, the unconsumed rest of a chunk offered again, a new chunk
// only once the current one is used up, and `room` bytes of room per call,
// through `with` (the decoder itself unless told). `work` must hold a
// WorkArea on which `begin` has run. A call that returns 0 having neither
// consumed its offer nor filled its room fails the test, as it would make the
// driver loop for ever, unless the member has staged more than kStagedLimit
// bytes: the decoder then gives it up, and the next call consumes and writes
// nothing. So does a call that changes the room past the bytes it reports.
inline Decoded decodeWith(const std::vector<std::uint8_t>& packed, std::size_t chunk,
                          std::size_t room, std::vector<std::uint8_t>& work,
                          std::size_t maxCalls = 1u << 24,
                          const MethodDecoder& with = *decoder()) {
  Decoded result;
  std::vector<std::uint8_t> out(room + 1);
  std::size_t read = 0;
  std::size_t chunkStart = 0;
  std::size_t chunkLeft = 0;
  bool lastInput = false;
  auto readChunk = [&] {
    chunkStart = read;
    chunkLeft = std::min(chunk, packed.size() - read);
    read += chunkLeft;
    lastInput = chunkLeft == 0 || read == packed.size();
  };
  readChunk();
  bool stoppedShort = false;  // the call before stopped with input and room left
  while (result.calls < maxCalls) {
    ++result.calls;
    std::uint16_t inCount = static_cast<std::uint16_t>(chunkLeft);
    std::uint16_t outCount = static_cast<std::uint16_t>(room);
    std::fill(out.begin(), out.end(), 0xA5);  // the room, and a canary behind it
    const std::uint8_t* in = packed.data() + chunkStart;
    const std::uint8_t done = with.step(in, &inCount, out.data(), &outCount, work.data(), lastInput);
    EXPECT_LE(inCount, chunkLeft);
    EXPECT_LE(outCount, room);
    EXPECT_TRUE(std::all_of(out.begin() + std::min<std::size_t>(outCount, room), out.end(),
                            [](std::uint8_t b) { return b == 0xA5; }))
        << "wrote past the bytes it reported";
    result.bytes.insert(result.bytes.end(), out.begin(), out.begin() + outCount);
    if (done == 1) {
      result.finished = true;
      return result;
    }
    EXPECT_EQ(done, 0);
    const std::uint32_t staged = stagedCount(*reinterpret_cast<const WorkArea*>(work.data()));
    if (inCount == 0 && outCount == 0) {
      EXPECT_GT(staged, kStagedLimit) << "call consumed and wrote nothing";
      result.givenUp = true;
      return result;
    }
    if (stoppedShort) {
      ADD_FAILURE() << "call stopped with input and room left, and the next one went on";
      return result;
    }
    stoppedShort = inCount != chunkLeft && outCount != room;
    if (stoppedShort && staged <= kStagedLimit) {
      ADD_FAILURE() << "call stopped with input and room left";
      return result;
    }
    chunkStart += inCount;
    chunkLeft -= inCount;
    if (chunkLeft == 0) readChunk();
  }
  ADD_FAILURE() << "decoder did not finish within " << maxCalls << " calls";
  return result;
}

inline std::vector<std::uint8_t> freshWork(std::uint8_t fill = 0) {
  std::vector<std::uint8_t> work(kWorkAreaBytes, fill);
  begin(work.data());
  return work;
}

inline Decoded decodeWhole(const std::vector<std::uint8_t>& packed) {
  std::vector<std::uint8_t> work = freshWork();
  return decodeWith(packed, std::clamp<std::size_t>(packed.size(), 1, 65024), 4096, work);
}

// A plain reading of the format, written for clarity alone: the whole input
// at once, one bit at a time, the string in a vector, the scan as stated.
// The decoder under test must agree with it byte for byte. Counts the codes
// that name no defined entry in `undefinedCodes` when given.
inline std::vector<std::uint8_t> referenceDecode(const std::vector<std::uint8_t>& in,
                                                 std::size_t* undefinedCodes = nullptr) {
  if (undefinedCodes != nullptr) *undefinedCodes = 0;
  unsigned width = 1;
  unsigned limit = 2;
  bool flagged = true;
  unsigned count = 0;
  int previous = 0;
  unsigned scanPosition = 1;
  int entryCodes = 0;
  unsigned historySlot = 0;
  std::vector<std::uint8_t> history(500, 0);
  std::vector<int> prefix(7936, 0);
  std::vector<std::uint8_t> suffix(7936, 0);
  std::vector<std::uint8_t> age(7936, 0);
  bool marker = false;
  std::uint8_t repeat = 0;
  std::size_t bit = 0;
  auto read = [&](unsigned n, unsigned& v) {
    if (bit + n > in.size() * 8) return false;
    v = 0;
    for (unsigned k = 0; k < n; ++k, ++bit) v |= ((in[bit / 8] >> (bit % 8)) & 1u) << k;
    return true;
  };
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint8_t b) {
    if (marker) {
      marker = false;
      if (b == 0) out.push_back(0x90);
      for (unsigned k = 1; k < b; ++k) out.push_back(repeat);
    } else if (b == 0x90) {
      marker = true;
    } else {
      out.push_back(b);
      repeat = b;
    }
  };
  for (;;) {
    int code;
    unsigned v;
    if (flagged) {
      unsigned flag;
      if (!read(1, flag)) break;
      if (!read(flag ? width : 8, v)) break;
      code = flag ? static_cast<int>(v) : -1 - static_cast<int>(v);
    } else {
      if (!read(width, v)) break;
      code = static_cast<int>(v) - 256;
    }
    if (code == 0) break;
    if (code > static_cast<int>(count) && undefinedCodes != nullptr) ++*undefinedCodes;
    std::vector<std::uint8_t> string;
    int e = code;
    while (e > 0) {
      if (e > static_cast<int>(count) || string.size() == 7935) {
        e = 0;
        break;
      }
      age[e] = 4;
      string.push_back(suffix[e]);
      e = prefix[e];
    }
    const std::uint8_t first = static_cast<std::uint8_t>(-1 - e);
    string.push_back(first);
    for (auto it = string.rbegin(); it != string.rend(); ++it) put(*it);
    if (previous != 0) {
      if (history[historySlot] == 1) --entryCodes;
      history[historySlot] = code > 0;
      if (code > 0) ++entryCodes;
      historySlot = (historySlot + 1) % 500;
      if ((entryCodes < 375) != flagged) {
        flagged = !flagged;
        limit = (1u << width) - (flagged ? 0 : 256);
      }
      unsigned slot;
      if (count < 7935) {
        slot = ++count;
        if (count >= limit) {
          ++width;
          limit = (1u << width) - (flagged ? 0 : 256);
        }
      } else {
        unsigned i = scanPosition;
        unsigned best = 257;
        slot = 0;
        for (;;) {
          i = i == 7935 ? 1 : i + 1;
          if (age[i] < best) {
            best = age[i];
            slot = i;
          }
          --age[i];
          if (age[i] == 0 || i == scanPosition) break;
        }
        scanPosition = i;
      }
      prefix[slot] = previous;
      suffix[slot] = first;
      age[slot] = 2;
    }
    previous = code;
  }
  return out;
}

inline const WorkArea& view(const std::vector<std::uint8_t>& work) {
  return *reinterpret_cast<const WorkArea*>(work.data());
}

}  // namespace sfx::method10::testing
