/*
 * Serves reads and seeks on files opened here from a buffer per handle, and passes other handles
 * straight to the platform beneath. The position the caller sees lives in the buffer object, so
 * the inner handle is placed anew before each refill. The last handle looked up is remembered, and
 * opening or closing a file must drop that memory.
 */
#include "tool/inspect/reading_ahead_platform.h"

#include <cstring>

namespace sfx::tool {

ReadingAheadPlatform::Ahead* ReadingAheadPlatform::find(Handle handle) {
  if (handle == lastHandle_) return last_;
  for (OpenFile& r : open_) {
    if (r.handle == handle) {
      lastHandle_ = handle;
      last_ = r.ahead.get();
      return last_;
    }
  }
  return nullptr;
}

int ReadingAheadPlatform::openForReading(SystemPath path, Handle& handle) {
  const int error = inner_.openForReading(path, handle);
  if (error != dos::kOk || !on_) return error;
  // Replacing the buffer of a reused handle frees the old one, which last_ may still point to.
  lastHandle_ = kNoHandle;
  auto ahead = std::make_unique<Ahead>();
  ahead->restart();
  // A handle the platform beneath gave again after a close is new.
  for (OpenFile& r : open_) {
    if (r.handle == handle) {
      r.ahead = std::move(ahead);
      return error;
    }
  }
  open_.push_back(OpenFile{handle, std::move(ahead)});
  return error;
}

int ReadingAheadPlatform::read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  Ahead* ahead = find(handle);
  if (ahead == nullptr) return inner_.read(handle, buffer, count, got);
  // Most reads are of bytes already read ahead: a copy.
  const std::uint64_t offset = ahead->position - ahead->aheadStart;
  // The first test guards the unsigned subtraction above, which wraps when the position lies
  // before the buffer. With aheadStart 1000 and position 1010, a read of 30 needs 40 buffered
  // bytes.
  if (ahead->position >= ahead->aheadStart && offset + count <= ahead->aheadLength) {
    std::memcpy(buffer, ahead->ahead + offset, count);
    ahead->position += count;
    got = count;
    return dos::kOk;
  }
  int failure = dos::kOk;
  const int error = ahead->read(buffer, count, got, [&](std::uint64_t at, std::uint8_t* target, std::size_t n) {
    // Positions are 32 bits: the read-ahead never holds one past them.
    inner_.seek(handle, static_cast<std::int64_t>(at), SeekOrigin::FromStart);
    std::uint32_t read = 0;
    failure = inner_.read(handle, target, static_cast<std::uint32_t>(n), read);
    return failure != dos::kOk ? std::int64_t{-1} : static_cast<std::int64_t>(read);
  });
  // The error code returned is the one the platform beneath gave, kept in failure by the callback.
  return error == dos::kOk ? error : failure;
}

std::uint32_t ReadingAheadPlatform::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
  Ahead* ahead = find(handle);
  if (ahead == nullptr) return inner_.seek(handle, offset, origin);
  return ahead->seek(offset, origin);
}

void ReadingAheadPlatform::close(Handle handle) {
  lastHandle_ = kNoHandle;
  for (auto r = open_.begin(); r != open_.end(); ++r) {
    if (r->handle == handle) {
      open_.erase(r);
      break;
    }
  }
  inner_.close(handle);
}

}  // namespace sfx::tool
