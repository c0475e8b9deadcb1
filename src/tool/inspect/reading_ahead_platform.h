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

class ReadingAheadPlatform : public ForwardingPlatform {
 public:
  explicit ReadingAheadPlatform(Platform& inner) : ForwardingPlatform(inner) {}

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
  // 64 KB a piece: a few hundred headers of one-byte members.
  using Ahead = ReadAheadOf<65536>;
  struct Reading {
    Handle handle;
    std::unique_ptr<Ahead> ahead;
  };
  // The open file of `handle`, or nullptr for one this platform did not
  // open (an output file's, or another wrapper's).
  Ahead* find(Handle handle);

  // A run reads its file through two handles at most.
  std::vector<Reading> open_;
};

}  // namespace sfx::tool
