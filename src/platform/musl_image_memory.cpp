// The C library's allocation functions for the musl image: each block is a
// mapping of its own, asked of the system and given back to it.
//
// The program takes a few blocks at start (the platform's state, the work
// area and the two buffers) and keeps them to the end; the C library asks
// for one more at most, for a long TZ. For that, musl's own allocator,
// made for many small blocks, is some 6 KB of the image: the image defines
// the four functions, as musl lets a program do in a static link, and none
// of that allocator is linked.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// In front of each block: the size of its mapping, which keeps the block
// behind it aligned as malloc's are.
constexpr std::size_t kHead = 16;

std::size_t mappingOf(void* block) {
  std::size_t size = 0;
  std::memcpy(&size, static_cast<std::uint8_t*>(block) - kHead, sizeof size);
  return size;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (size > SIZE_MAX - kHead) return nullptr;
  const std::size_t mapping = size + kHead;
  void* p = ::mmap(nullptr, mapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  std::memcpy(p, &mapping, sizeof mapping);
  return static_cast<std::uint8_t*>(p) + kHead;
}

void free(void* block) {
  if (block != nullptr) ::munmap(static_cast<std::uint8_t*>(block) - kHead, mappingOf(block));
}

// A new mapping is zero already.
void* calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return malloc(count * size);
}

void* realloc(void* block, std::size_t size) {
  void* moved = malloc(size);
  if (moved == nullptr || block == nullptr) return moved;
  const std::size_t old = mappingOf(block) - kHead;
  std::memcpy(moved, block, old < size ? old : size);
  free(block);
  return moved;
}

}  // extern "C"
