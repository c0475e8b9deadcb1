// A platform that passes every call to another one, but can be told to fail
// the Nth call of a kind with a given error code. For tests only: it wraps
// the real layer, so everything else is the real thing.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace sfx {

enum class FaultKind : int { Read, Write, Create, MakeDirectory, SetDateTime, Count };

class FaultInjectingPlatform final : public Platform {
 public:
  explicit FaultInjectingPlatform(Platform& inner) : inner_(inner) {}

  // Fails call number `n` (counted from 1) of `kind` with `code`. For
  // writes, the code kWriteFault with `shortWrite` stores half of the bytes
  // and reports success, as a full disk does. n = 0 fails nothing.
  void failNth(FaultKind kind, std::uint32_t n, int code, bool shortWrite = false);
  // Calls of a kind made so far.
  std::uint32_t calls(FaultKind kind) const { return counts_[static_cast<int>(kind)]; }
  // True once the planned fault has struck.
  bool struck() const { return struck_; }

  int openForReading(const char* path, Handle& handle) override { return inner_.openForReading(path, handle); }
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override {
    return inner_.seek(handle, offset, origin);
  }
  void close(Handle handle) override { inner_.close(handle); }
  int createOutput(const char* path, Handle& handle) override;
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
            std::uint32_t& written) override;
  void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) override;
  int finishOutput(Handle handle, bool keep) override { return inner_.finishOutput(handle, keep); }
  void makeDirectory(const char* path) override;
  bool fileExists(const char* path) override { return inner_.fileExists(path); }
  bool isSystemDirectory(const char* path) override { return inner_.isSystemDirectory(path); }
  void writeConsole(std::uint8_t byte) override { inner_.writeConsole(byte); }
  void flushConsole() override { inner_.flushConsole(); }
  int readKey() override { return inner_.readKey(); }
  std::uint32_t largestFreeBlock() override { return inner_.largestFreeBlock(); }
  void* allocate(std::uint32_t paragraphs) override { return inner_.allocate(paragraphs); }
  bool ownFilePath(char* buffer, std::size_t capacity) override {
    return inner_.ownFilePath(buffer, capacity);
  }

 private:
  // Counts a call of `kind`; true when this is the one to fail.
  bool strikes(FaultKind kind);

  Platform& inner_;
  std::uint32_t counts_[static_cast<int>(FaultKind::Count)] = {};
  FaultKind kind_ = FaultKind::Read;
  std::uint32_t n_ = 0;
  int code_ = 0;
  bool shortWrite_ = false;
  bool struck_ = false;
};

}  // namespace sfx
