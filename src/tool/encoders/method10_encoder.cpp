#include "tool/encoders/method10_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "decoders/method10_decoder.h"
#include "decoders/method10_model.h"
#include "decoders/method10_words.h"

namespace sfx::tool {

namespace {

namespace m10 = sfx::method10;
namespace words = sfx::method10::words;

// Runs this long or longer are packed as byte, marker, count.
constexpr std::size_t kShortestRun = 4;
constexpr unsigned kLongestCount = 255;

// Gathers codes least significant bit first into bytes, into a vector of
// the caller's: four bytes at a time into a small block of its own, the block
// into the vector when it is full.
class BitWriter {
 public:
  void start(std::vector<std::uint8_t>& out, std::size_t reserve) {
    bytes_ = &out;
    bytes_->clear();
    bytes_->reserve(reserve);
    acc_ = 0;
    fill_ = 0;
    held_ = 0;
  }

  // `width` at most 25.
  void put(unsigned value, unsigned width) {
    acc_ |= static_cast<std::uint64_t>(value & ((1u << width) - 1u)) << fill_;
    fill_ += width;
    if (fill_ >= 32) {
      // Byte by byte, lowest first, whatever the host's order (the compiler
      // makes one store of them where it can).
      for (unsigned k = 0; k < 4; ++k) block_[held_ + k] = static_cast<std::uint8_t>(acc_ >> (8 * k));
      acc_ >>= 32;
      fill_ -= 32;
      held_ += 4;
      if (held_ == block_.size()) {
        bytes_->insert(bytes_->end(), block_.begin(), block_.end());
        held_ = 0;
      }
    }
  }

  // The whole bytes written so far.
  std::size_t size() const { return bytes_->size() + held_ + fill_ / 8; }

  // Moves the whole bytes written into the vector, which then holds size()
  // bytes.
  void flush() {
    bytes_->insert(bytes_->end(), block_.begin(), block_.begin() + held_);
    held_ = 0;
    for (; fill_ >= 8; fill_ -= 8) {
      bytes_->push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
    }
  }

  // Pads the last byte with zero bits.
  void finish() {
    flush();
    if (fill_ > 0) bytes_->push_back(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    fill_ = 0;
  }

 private:
  std::vector<std::uint8_t>* bytes_ = nullptr;
  std::uint64_t acc_ = 0;
  unsigned fill_ = 0;
  unsigned held_ = 0;  // bytes in block_
  std::array<std::uint8_t, 256> block_{};
};

// Which entry stands for a string: the entry with that prefix code and
// suffix byte that was defined last, unless it has been overwritten since.
// Buckets chained through the entries themselves, so the whole lookup is
// small enough to stay in the cache: 32 KB of bucket heads, a link, a key
// and a flag per entry. The key of an entry is its pair as the WorkArea's
// tables held it when it entered, and it leaves before they change.
class EntryLookup {
 public:
  void clear() {
    heads_.fill(0);
    listed_.fill(false);
  }

  // The entry that stands for (code, b), 0 for none.
  unsigned find(int code, std::uint8_t b) const {
    const std::uint32_t k = key(code, b);
    for (unsigned e = heads_[bucket(k)]; e != 0; e = links_[e]) {
      if (keys_[e] == k) return e;
    }
    return 0;
  }

  // Entry e, whose pair the tables now hold, stands for that pair in place
  // of the one before it.
  void enter(const m10::WorkArea& w, unsigned e) {
    const std::uint32_t k = key(w.prefixTable[e], w.suffixTable[e]);
    std::uint16_t* const head = &heads_[bucket(k)];
    for (std::uint16_t* link = head; *link != 0; link = &links_[*link]) {
      if (keys_[*link] == k) {
        listed_[*link] = false;
        *link = links_[*link];
        break;
      }
    }
    keys_[e] = k;
    links_[e] = *head;
    *head = static_cast<std::uint16_t>(e);
    listed_[e] = true;
  }

  // Entry e, about to be overwritten, stands for nothing any more.
  void leave(unsigned e) {
    if (listed_[e]) unlink(bucket(keys_[e]), e);
  }

 private:
  static constexpr unsigned kBucketBits = 14;

  static std::uint32_t key(int code, std::uint8_t b) { return static_cast<std::uint32_t>(code + 256) << 8 | b; }
  static unsigned bucket(std::uint32_t key) { return (key * 2654435761u) >> (32 - kBucketBits); }

  void unlink(unsigned at, unsigned e) {
    std::uint16_t* link = &heads_[at];
    while (*link != e) link = &links_[*link];
    *link = links_[e];
    listed_[e] = false;
  }

  std::array<std::uint16_t, std::size_t{1} << kBucketBits> heads_{};
  std::array<std::uint16_t, m10::kTableSlots> links_{};
  std::array<std::uint32_t, m10::kTableSlots> keys_{};
  std::array<bool, m10::kTableSlots> listed_{};
};

// The dictionary coder. It holds a WorkArea of its own and runs the decoder's
// model functions on it, so the two sides agree on every entry, age counter,
// layout and width. A lookup from (code, byte) to the entry with that prefix
// code and suffix byte finds the longest string: walking it down from a
// literal, each step is checked against the pair the entry was made of
// (the key the lookup keeps of the tables' pair), so the string of every
// entry reached is known to be the input at hand, however entries have been
// duplicated or overwritten meanwhile (a chain that an overwrite turned into
// a loop cannot be reached from a literal at all).
//
// The coder serves member after member; a member starts with an empty
// lookup and the decoder's fresh state.
class DictionaryCoder {
 public:
  DictionaryCoder() : work_(std::make_unique<m10::WorkArea>()), lookup_(std::make_unique<EntryLookup>()) {}

  // Codes the staged bytes `s`. Stops and returns false as soon as the
  // output is longer than `limit` bytes.
  // `s` gives the staged bytes: has(k) tells whether byte k exists,
  // at(k) gives it, release(k) lets go of those before k. `expected` is
  // about how many there are, for the room of the output.
  template <typename Staged>
  bool encode(Staged& s, std::size_t expected, Method10Stats& stats, std::size_t limit,
              std::vector<std::uint8_t>& out) {
    m10::begin(work_.get());
    r_ = m10::loadRegisters(work_->state);
    lookup_->clear();
    // Room for what the stream is likely to take at most: reserved,
    // untouched memory costs nothing, and the output is not copied as it
    // grows.
    bits_.start(out, std::min<std::size_t>(limit, expected + expected / 2) + 16);
    std::size_t i = 0;
    bool fits = true;
    while (s.has(i)) {
      int code = -1 - static_cast<int>(s.at(i));
      std::size_t length = 1;
      while (s.has(i + length)) {
        const std::uint8_t b = s.at(i + length);
        const unsigned e = lookup_->find(code, b);
        if (e == 0) break;
        // Every entry on the chain is aged as the decoder's walk ages it.
        work_->ageTable[e] = m10::kAgeUsed;
        code = static_cast<int>(e);
        ++length;
      }
      emit(code, stats);
      r_.currentCode = code;
      r_.firstByte = s.at(i);
      update(stats);
      i += length;
      s.release(i);
      if (bits_.size() > limit) {
        bits_.flush();
        fits = false;
        break;
      }
    }
    if (fits) {
      emitEnd();
      bits_.finish();
      fits = out.size() <= limit;
    }
    return fits;
  }

 private:
  void emit(int code, Method10Stats& stats) {
    ++stats.codes;
    if (code < 0) ++stats.literalCodes;
    if (r_.codeWidth > stats.widestCode) stats.widestCode = r_.codeWidth;
    if (r_.layout == m10::kSharedLayout) {
      ++stats.sharedCodes;
      bits_.put(static_cast<unsigned>(code + 256), r_.codeWidth);
    } else if (code > 0) {
      // The flag 1, then the entry.
      bits_.put(static_cast<unsigned>(code) << 1 | 1u, r_.codeWidth + 1);
    } else {
      // The flag 0, then the literal byte.
      bits_.put(static_cast<unsigned>(-1 - code) << 1, 9);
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
        lookup_->leave(slot);
      }
      m10::defineEntry(w, r_, slot);
      lookup_->enter(w, slot);
    }
    r_.previousCode = r_.currentCode;
  }

  std::unique_ptr<m10::WorkArea> work_;
  std::unique_ptr<EntryLookup> lookup_;
  m10::Registers r_{};
  BitWriter bits_;
};

// One run of the run-length stage written at `p`; returns the end. At most
// runRoom(run) bytes. A short run is its bytes; a longer one the byte, then
// a marker and a count that includes it, and for each further count n,
// n - 1 copies more.
std::uint8_t* writeRun(std::uint8_t* p, std::uint8_t b, std::size_t run) {
  *p++ = b;
  if (run < kShortestRun) {
    for (std::size_t k = 1; k < run; ++k) *p++ = b;
    return p;
  }
  std::size_t count = run < kLongestCount ? run : kLongestCount;
  *p++ = m10::kRunMarker;
  *p++ = static_cast<std::uint8_t>(count);
  std::size_t rest = run - count;
  while (rest > 1) {
    count = rest + 1 < kLongestCount ? rest + 1 : kLongestCount;
    *p++ = m10::kRunMarker;
    *p++ = static_cast<std::uint8_t>(count);
    rest -= count - 1;
  }
  if (rest == 1) *p++ = b;
  return p;
}

// The most bytes writeRun writes for a run: the byte, a marker and count for
// every 254 copies or part, and a last copy.
constexpr std::size_t runRoom(std::size_t run) { return 4 + 2 * (run / (kLongestCount - 1) + 1); }

void appendRun(std::vector<std::uint8_t>& out, std::uint8_t b, std::size_t run) {
  const std::size_t at = out.size();
  out.resize(at + runRoom(run));
  out.resize(static_cast<std::size_t>(writeRun(out.data() + at, b, run) - out.data()));
}

// Staged bytes all at hand, in a vector.
class StagedBytes {
 public:
  explicit StagedBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool has(std::size_t k) const { return k < bytes_.size(); }
  std::uint8_t at(std::size_t k) const { return bytes_[k]; }
  void release(std::size_t) {}

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// The run-length stage as the coder reads it: the staged bytes made as they
// are asked for, some kilobytes at a time, those before the code being read
// let go. So the coder holds some tens of kilobytes of them, never a staged
// copy of the member. The bytes are those of runLengthStage, which the
// tests hold this against. `buffer` is only room: its size is what has been
// needed, the bytes staged are those from first_ to end_.
class StagedStream {
 public:
  StagedStream(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& buffer,
               const ProgressSpan& progress)
      : data_(data), size_(size), buffer_(buffer), progress_(progress) {}

  bool has(std::size_t k) { return k < end_ || stageUpTo(k); }
  std::uint8_t at(std::size_t k) const { return buffer_[k - first_]; }
  void release(std::size_t k) {
    // Let go in large steps, so that the bytes kept move seldom.
    if (k - first_ < kLetGo) return;
    std::memmove(buffer_.data(), buffer_.data() + (k - first_), end_ - k);
    first_ = k;
    // As seldom as the bytes move: once for every 64 KB staged or more.
    progress_.reached(next_, size_);
  }

 private:
  static constexpr std::size_t kLetGo = 1u << 16;
  // At most this many escaped markers are staged at once.
  static constexpr std::size_t kMarkersAtOnce = 4096;
  // Runs are staged until this many bytes have been added.
  static constexpr std::size_t kChunk = 1024;
  // Room past the chunk: a step may write eight bytes (or a short run's
  // three) from anywhere before its end.
  static constexpr std::size_t kSlack = 8;

  // Stages runs until byte k is staged; false when the data ends before.
  bool stageUpTo(std::size_t k) {
    while (k >= end_) {
      if (next_ == size_) return false;
      stageChunk();
    }
    return true;
  }

  // Stages whole runs (a run of markers, each of which is escaped on its
  // own, in parts) until kChunk bytes have been added or the data ends.
  void stageChunk() {
    std::size_t used = end_ - first_;
    room(used, kChunk + kSlack);
    std::uint8_t* p = buffer_.data() + used;
    std::uint8_t* stop = p + kChunk;
    const std::uint8_t* in = data_ + next_;
    const std::uint8_t* const inEnd = data_ + size_;
    while (p < stop && in < inEnd) {
      if constexpr (words::kWordLanes) {
        // Eight bytes a step while each differs from the next and none is
        // a marker: runs of one byte, staged as they are. A step that meets
        // a longer run or a marker stages the bytes before it.
        if (inEnd - in > 8) {
          const std::uint64_t x = words::load(in);
          const std::uint64_t flagged = words::zeroLanes(x ^ words::load(in + 1)) | words::lanesEqual(x, m10::kRunMarker);
          words::store(p, x);
          const unsigned plain = flagged == 0 ? 8 : words::firstFlagged(flagged);
          p += plain;
          in += plain;
          // The byte after them is staged below, from before the stop.
          if (plain == 8 || p >= stop) continue;
        }
      }
      const std::uint8_t b = *in;
      const std::uint8_t* limit = b == m10::kRunMarker && static_cast<std::size_t>(inEnd - in) > kMarkersAtOnce ? in + kMarkersAtOnce : inEnd;
      const std::uint8_t* q = in + 1;
      while (q < limit && *q == b) ++q;
      const std::size_t run = static_cast<std::size_t>(q - in);
      in = q;
      if (run < kShortestRun && b != m10::kRunMarker) {
        // The room asked for above holds the three bytes of a short run.
        p[0] = b;
        p[1] = b;
        p[2] = b;
        p += run;
        continue;
      }
      // A long run or markers: as much room as they may take.
      used = static_cast<std::size_t>(p - buffer_.data());
      const std::size_t left = static_cast<std::size_t>(stop - p);
      room(used, (b == m10::kRunMarker ? 2 * run : runRoom(run)) + left + kSlack);
      p = buffer_.data() + used;
      stop = p + left;
      if (b == m10::kRunMarker) {
        // An escaped marker does not become the repeat byte, so runs of it
        // stay escapes.
        for (std::size_t k = 0; k < run; ++k) {
          *p++ = m10::kRunMarker;
          *p++ = 0;
        }
      } else {
        p = writeRun(p, b, run);
      }
    }
    next_ = static_cast<std::size_t>(in - data_);
    end_ = first_ + static_cast<std::size_t>(p - buffer_.data());
  }

  // Makes `buffer_` hold at least `more` bytes past the first `used`.
  void room(std::size_t used, std::size_t more) {
    if (used + more > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), used + more));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;   // the first data byte not staged
  std::size_t first_ = 0;  // the staged position of buffer_[0]
  std::size_t end_ = 0;    // the staged position after the last staged byte
  std::vector<std::uint8_t>& buffer_;
  ProgressSpan progress_;
};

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
                             std::vector<std::uint8_t>& out, Method10Stats* stats, const ProgressSpan& progress) {
  Method10Stats local;
  Method10Stats& counts = stats != nullptr ? *stats : local;
  counts = Method10Stats{};
  StagedStream staged(data, size, coder_->staged, progress);
  const bool fits = coder_->coder.encode(staged, size, counts, limit, out);
  progress.finished();
  // What a large member needed is not kept for the next.
  if (coder_->staged.capacity() > (8u << 20)) coder_->staged = {};
  return fits;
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

std::vector<std::uint8_t> encodeMethod10Staged(const std::uint8_t* staged, std::size_t size) {
  DictionaryCoder coder;
  Method10Stats stats;
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> bytes(staged, staged + size);
  StagedBytes source(bytes);
  coder.encode(source, size, stats, SIZE_MAX, out);
  return out;
}

}  // namespace sfx::tool
