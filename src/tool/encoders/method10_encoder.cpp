#include "tool/encoders/method10_encoder.h"

#include <cstdint>
#include <memory>

#include "decoders/method10_decoder.h"
#include "decoders/method10_model.h"

namespace sfx::tool {

namespace {

namespace m10 = sfx::method10;

// Runs this long or longer are packed as byte, marker, count.
constexpr std::size_t kShortestRun = 4;
constexpr unsigned kLongestCount = 255;

// Gathers codes least significant bit first into bytes, into a vector of
// the caller's.
class BitWriter {
 public:
  void start(std::vector<std::uint8_t>& out, std::size_t reserve) {
    bytes_ = &out;
    bytes_->clear();
    bytes_->reserve(reserve);
    acc_ = 0;
    fill_ = 0;
  }

  void put(unsigned value, unsigned width) {
    acc_ |= static_cast<std::uint64_t>(value & ((1u << width) - 1u)) << fill_;
    fill_ += width;
    while (fill_ >= 8) {
      bytes_->push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      fill_ -= 8;
    }
  }

  std::size_t size() const { return bytes_->size(); }

  // Pads the last byte with zero bits.
  void finish() {
    if (fill_ > 0) bytes_->push_back(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    fill_ = 0;
  }

 private:
  std::vector<std::uint8_t>* bytes_ = nullptr;
  std::uint64_t acc_ = 0;
  unsigned fill_ = 0;
};

// The dictionary coder. It holds a WorkArea of its own and runs the decoder's
// model functions on it, so the two sides agree on every entry, age counter,
// layout and width. A lookup from (code, byte) to the entry with that prefix
// code and suffix byte finds the longest string: walking it down from a
// literal, each step is checked against the tables, so the string of every
// entry reached is known to be the input at hand, however entries have been
// duplicated or overwritten meanwhile (a chain that an overwrite turned into
// a loop cannot be reached from a literal at all).
//
// The coder serves member after member. The lookup is 4 MB; a member sets a
// slot of it for each entry it defines, and only those slots are cleared
// again for the next member, so a small member costs little.
class DictionaryCoder {
 public:
  DictionaryCoder()
      : work_(std::make_unique<m10::WorkArea>()),
        next_(std::make_unique<std::uint16_t[]>(kLookupSlots)) {}

  // Codes the staged bytes `s`. Stops and returns false as soon as the
  // output would be longer than `limit` bytes.
  bool encode(const std::vector<std::uint8_t>& s, Method10Stats& stats, std::size_t limit,
              std::vector<std::uint8_t>& out) {
    m10::begin(work_.get());
    r_ = m10::loadRegisters(work_->state);
    bits_.start(out, s.size() / 2 + 16);
    std::size_t i = 0;
    bool fits = true;
    while (i < s.size()) {
      int code = -1 - static_cast<int>(s[i]);
      std::size_t length = 1;
      while (i + length < s.size()) {
        const std::uint8_t b = s[i + length];
        const unsigned e = next_[lookupIndex(code, b)];
        if (e == 0 || work_->prefixTable[e] != code || work_->suffixTable[e] != b) break;
        // Every entry on the chain is aged as the decoder's walk ages it.
        work_->ageTable[e] = m10::kAgeUsed;
        code = static_cast<int>(e);
        ++length;
      }
      emit(code, stats);
      r_.currentCode = code;
      r_.firstByte = s[i];
      update(stats);
      i += length;
      if (bits_.size() > limit) {
        fits = false;
        break;
      }
    }
    if (fits) {
      emitEnd();
      bits_.finish();
      fits = out.size() <= limit;
    }
    clearLookup();
    return fits;
  }

 private:
  // Prefix codes: entries 1..7935, then the 256 literals.
  static constexpr std::size_t kLookupSlots = (m10::kTableSlots + 256u) * 256u;

  static std::size_t lookupIndex(int code, std::uint8_t b) {
    const std::size_t row = code > 0 ? static_cast<std::size_t>(code)
                                     : m10::kTableSlots + static_cast<std::size_t>(-1 - code);
    return row * 256u + b;
  }

  void clearLookup() {
    for (std::size_t slot : used_) next_[slot] = 0;
    used_.clear();
  }

  void emit(int code, Method10Stats& stats) {
    ++stats.codes;
    if (code < 0) ++stats.literalCodes;
    if (r_.codeWidth > stats.widestCode) stats.widestCode = r_.codeWidth;
    if (r_.layout == m10::kSharedLayout) {
      ++stats.sharedCodes;
      bits_.put(static_cast<unsigned>(code + 256), r_.codeWidth);
    } else if (code > 0) {
      bits_.put(1, 1);
      bits_.put(static_cast<unsigned>(code), r_.codeWidth);
    } else {
      bits_.put(0, 1);
      bits_.put(static_cast<unsigned>(-1 - code), 8);
    }
  }

  void emitEnd() {
    if (r_.layout == m10::kSharedLayout) {
      bits_.put(256, r_.codeWidth);
    } else {
      bits_.put(1, 1);
      bits_.put(0, r_.codeWidth);
    }
  }

  // The decoder's model update, keeping the lookup in step: an overwritten
  // entry leaves the lookup, and the new one enters it.
  void update(Method10Stats& stats) {
    m10::WorkArea& w = *work_;
    const bool full = r_.entryCount >= m10::kMaxEntries;
    const unsigned layoutBefore = r_.layout;
    const unsigned slot = m10::chooseNewEntry(w, r_);
    if (r_.layout != layoutBefore) ++stats.layoutSwitches;
    if (slot != 0) {
      if (full) {
        ++stats.replacements;
        const std::size_t old = lookupIndex(w.prefixTable[slot], w.suffixTable[slot]);
        if (next_[old] == slot) next_[old] = 0;
      }
      m10::defineEntry(w, r_, slot);
      const std::size_t at = lookupIndex(r_.previousCode, static_cast<std::uint8_t>(r_.firstByte));
      next_[at] = static_cast<std::uint16_t>(slot);
      used_.push_back(at);
    }
    r_.previousCode = r_.currentCode;
  }

  std::unique_ptr<m10::WorkArea> work_;
  std::unique_ptr<std::uint16_t[]> next_;
  std::vector<std::size_t> used_;  // the lookup slots set for this member
  m10::Registers r_{};
  BitWriter bits_;
};

void appendRun(std::vector<std::uint8_t>& out, std::uint8_t b, std::size_t run) {
  out.push_back(b);
  std::size_t rest = run - 1;
  if (run < kShortestRun) {
    out.insert(out.end(), rest, b);
    return;
  }
  // The first count includes the byte just written; each further count n
  // adds n - 1 copies.
  std::size_t count = run < kLongestCount ? run : kLongestCount;
  out.push_back(m10::kRunMarker);
  out.push_back(static_cast<std::uint8_t>(count));
  rest = run - count;
  while (rest > 1) {
    count = rest + 1 < kLongestCount ? rest + 1 : kLongestCount;
    out.push_back(m10::kRunMarker);
    out.push_back(static_cast<std::uint8_t>(count));
    rest -= count - 1;
  }
  if (rest == 1) out.push_back(b);
}

}  // namespace

void runLengthStage(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(size + size / 64 + 16);
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = data[i];
    std::size_t run = 1;
    while (i + run < size && data[i + run] == b) ++run;
    if (b == m10::kRunMarker) {
      // An escaped marker does not become the repeat byte, so runs of it
      // stay escapes.
      for (std::size_t k = 0; k < run; ++k) {
        out.push_back(m10::kRunMarker);
        out.push_back(0);
      }
    } else {
      appendRun(out, b, run);
    }
    i += run;
  }
}

std::vector<std::uint8_t> runLengthStage(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  runLengthStage(data, size, out);
  return out;
}

struct Method10Encoder::Coder {
  DictionaryCoder coder;
  std::vector<std::uint8_t> staged;
};

Method10Encoder::Method10Encoder() : coder_(std::make_unique<Coder>()) {}
Method10Encoder::~Method10Encoder() = default;

bool Method10Encoder::encode(const std::uint8_t* data, std::size_t size, std::size_t limit,
                             std::vector<std::uint8_t>& out, Method10Stats* stats) {
  Method10Stats local;
  Method10Stats& counts = stats != nullptr ? *stats : local;
  counts = Method10Stats{};
  runLengthStage(data, size, coder_->staged);
  return coder_->coder.encode(coder_->staged, counts, limit, out);
}

std::vector<std::uint8_t> encodeMethod10(const std::uint8_t* data, std::size_t size,
                                         Method10Stats* stats) {
  Method10Encoder encoder;
  std::vector<std::uint8_t> out;
  encoder.encode(data, size, SIZE_MAX, out, stats);
  return out;
}

std::vector<std::uint8_t> encodeMethod10(const std::uint8_t* data, std::size_t size) {
  return encodeMethod10(data, size, nullptr);
}

}  // namespace sfx::tool
