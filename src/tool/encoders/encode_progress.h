// How far the packing of one member has come, for the progress a large
// member shows while it is packed. The packer hands each encoder a span of
// a count of the member's bytes; the encoder moves the count through its
// span as it goes through the data, every kProgressStep positions or so,
// and another thread may read the count at any time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sfx::tool {

// The positions an encoder goes through between two reports: a store to
// the count every 64 KB or so costs nothing that can be measured.
inline constexpr std::size_t kProgressStep = std::size_t{1} << 16;

class ProgressSpan {
 public:
  // A span that tells nothing.
  ProgressSpan() = default;
  // The part of `count` from `from` to `from + width`.
  ProgressSpan(std::atomic<std::uint64_t>* count, std::uint64_t from, std::uint64_t width)
      : count_(count), from_(from), width_(width) {}

  // The `k`-th of `n` equal parts of this span (k < n), one for each pass
  // over the data.
  ProgressSpan part(unsigned k, unsigned n) const {
    const std::uint64_t begin = width_ * k / n;
    return ProgressSpan(count_, from_ + begin, width_ * (k + 1) / n - begin);
  }
  // `done` of the `total` positions of the span are through (done <= total).
  void reached(std::uint64_t done, std::uint64_t total) const {
    if (count_ != nullptr && total != 0) count_->store(from_ + width_ * done / total, std::memory_order_relaxed);
  }
  // All of the span is through.
  void finished() const { reached(1, 1); }

 private:
  std::atomic<std::uint64_t>* count_ = nullptr;
  std::uint64_t from_ = 0;
  std::uint64_t width_ = 0;
};

}  // namespace sfx::tool
