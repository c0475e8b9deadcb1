#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace sfx {

// The memory a run may take from the host: blocks of whole paragraphs of 16
// bytes, handed out until the paragraphs granted are used up, and freed all
// together when the platform that holds them ends. A run asks for a few
// blocks once at its start.
class ParagraphBlocks {
 public:
  ParagraphBlocks() = default;
  ParagraphBlocks(const ParagraphBlocks&) = delete;
  ParagraphBlocks& operator=(const ParagraphBlocks&) = delete;
  ~ParagraphBlocks() {
    for (std::uint8_t* block : blocks_) delete[] block;
  }

  // The paragraphs the host grants, told once before the first block.
  void grant(std::uint32_t paragraphs) { free_ = paragraphs; }

  std::uint32_t largestFree() const { return free_; }

  // A block of `paragraphs` paragraphs, or null when they are not granted,
  // the host has none, or the run holds as many blocks as it may.
  void* allocate(std::uint32_t paragraphs) {
    if (paragraphs > free_ || count_ == kMaxBlocks) return nullptr;
    std::uint8_t* block = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(paragraphs) * 16 + 1];
    if (block == nullptr) return nullptr;
    blocks_[count_++] = block;
    free_ -= paragraphs;
    return block;
  }

 private:
  static constexpr int kMaxBlocks = 8;
  std::uint32_t free_ = 0;
  std::uint8_t* blocks_[kMaxBlocks] = {};
  int count_ = 0;
};

// Copies the zero-ended `path` into `buffer`, its zero included; false when
// it does not fit in `capacity` bytes.
inline bool copyPathInto(const char* path, char* buffer, std::size_t capacity) {
  const std::size_t n = std::strlen(path);
  if (n >= capacity) return false;
  std::memcpy(buffer, path, n + 1);
  return true;
}

}  // namespace sfx
