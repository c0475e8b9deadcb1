// A platform that reads ahead of the run on the files it reads: every read
// and seek on a file opened for reading is served from a buffer of its own,
// filled from the platform beneath in large pieces. A run over an archive
// of many small members reads a header and a byte or two of data at a time;
// here each such read is a copy, not a call through every wrapper below.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/read_ahead.h"

namespace sfx::tool {

// Whether a ReadingAheadPlatform reads ahead, or passes every read on as
// it is asked (as a wrapper whose reads some test counts must).
enum class Reading { AsAsked, Ahead };

class ReadingAheadPlatform : public ForwardingPlatform {
 public:
  explicit ReadingAheadPlatform(Platform& inner, Reading mode = Reading::Ahead)
      : ForwardingPlatform(inner), on_(mode == Reading::Ahead) {}

  int openForReading(SystemPath path, Handle& handle) override;
  // The bytes the file holds at the handle's position, as the platform
  // beneath would give them; a read that fails there fails here with the
  // same error.
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  // Moves the handle's own position; the platform beneath is moved only
  // when it is next read.
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
  void close(Handle handle) override;

 private:
  // 16 KB a piece: over 500 headers of one-byte members.
  using Ahead = ReadAheadOf<16384>;
  struct OpenFile {
    Handle handle;
    std::unique_ptr<Ahead> ahead;
  };
  // The open file of `handle`, or nullptr for one this platform did not
  // open (an output file's, or another wrapper's).
  Ahead* find(Handle handle);

  bool on_;
  // A run reads its file through two handles at most.
  std::vector<OpenFile> open_;
  // The handle found last, and its file: the run reads one handle many
  // times before it turns to the other.
  Handle lastHandle_ = kNoHandle;
  Ahead* last_ = nullptr;
};

}  // namespace sfx::tool
