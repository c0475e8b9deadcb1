#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace sfx {

// The reading side of an open file: its position, and a read-ahead of the
// bytes [aheadStart, aheadStart + aheadLength) that serves the many small
// reads of headers and notes from one system call. Large reads go straight
// into the caller's buffer. The system's read is `readAt(at, buffer, count)`:
// the bytes read at `at`, 0 at the end of the file, below 0 for a failure.
// `Bytes` is the size of the read-ahead: a read asked of the system is that
// large, or larger.
template <std::size_t Bytes>
struct ReadAheadOf {
  static constexpr std::size_t kBytes = Bytes;

  std::uint64_t position = 0;
  std::uint64_t aheadStart = 0;
  std::size_t aheadLength = 0;
  std::uint8_t ahead[kBytes];

  // A file just opened: at its start, nothing read ahead.
  void restart() {
    position = 0;
    aheadStart = 0;
    aheadLength = 0;
  }

  template <class ReadAt>
  int read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got, ReadAt readAt) {
    got = 0;
    while (got < count) {
      const std::uint64_t at = position;
      if (at >= aheadStart && at < aheadStart + aheadLength) {
        const std::size_t offset = static_cast<std::size_t>(at - aheadStart);
        std::size_t n = aheadLength - offset;
        if (n > count - got) n = count - got;
        std::memcpy(buffer + got, ahead + offset, n);
        got += static_cast<std::uint32_t>(n);
        position += n;
        continue;
      }
      const std::uint32_t want = count - got;
      const bool small = want < kBytes;
      std::uint8_t* target = small ? ahead : buffer + got;
      const std::int64_t n = readAt(at, target, small ? kBytes : want);
      if (n < 0) return dos::kReadFault;
      if (n == 0) break;  // end of the file
      if (small) {
        aheadStart = at;
        aheadLength = static_cast<std::size_t>(n);
      } else {
        got += static_cast<std::uint32_t>(n);
        position += static_cast<std::uint64_t>(n);
      }
    }
    return dos::kOk;
  }

  // Positions are 32-bit values. A move past the largest one stops there
  // rather than wrapping round to the start of the file: a length read from
  // damaged data must never send a reader back over bytes it has passed.
  std::uint32_t seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t base = origin == SeekOrigin::FromStart ? 0 : static_cast<std::int64_t>(position);
    std::int64_t target = base + offset;
    if (target < 0) target = 0;
    if (target > 0xFFFFFFFF) target = 0xFFFFFFFF;
    position = static_cast<std::uint64_t>(target);
    return static_cast<std::uint32_t>(position);
  }
};

// The read-ahead of the files of a system: a page at a time.
using ReadAhead = ReadAheadOf<4096>;

}  // namespace sfx
