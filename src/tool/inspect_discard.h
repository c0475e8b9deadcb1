// A platform for checking an archive without writing anything: it passes
// every call to another platform except those on output files, which it
// accepts and counts but never lets reach the disk.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace sfx::tool {

class DiscardingPlatform final : public Platform {
 public:
  explicit DiscardingPlatform(Platform& inner) : inner_(inner) {}

  // Output files handed out, and bytes written to them, so far.
  std::uint32_t outputsCreated() const { return created_; }
  std::uint64_t bytesDiscarded() const { return discarded_; }

  int openForReading(const char* path, Handle& handle) override { return inner_.openForReading(path, handle); }
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    return inner_.read(handle, buffer, count, got);
  }
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override {
    return inner_.seek(handle, offset, origin);
  }
  void close(Handle handle) override { inner_.close(handle); }
  // Hands out a handle of its own; nothing is created.
  int createOutput(const char* path, Handle& handle) override;
  // Takes every byte and drops it.
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t& written) override;
  void setDateTime(Handle, std::uint16_t, std::uint16_t) override {}
  int finishOutput(Handle, bool) override { return dos::kOk; }
  void makeDirectory(const char*) override {}
  // No file is ever in the way, so no question is asked.
  bool fileExists(const char*) override { return false; }
  bool isSystemDirectory(const char* path) override { return inner_.isSystemDirectory(path); }
  void writeConsole(std::uint8_t byte) override { inner_.writeConsole(byte); }
  void flushConsole() override { inner_.flushConsole(); }
  int readKey() override { return inner_.readKey(); }
  std::uint32_t largestFreeBlock() override { return inner_.largestFreeBlock(); }
  void* allocate(std::uint32_t paragraphs) override { return inner_.allocate(paragraphs); }
  bool ownFilePath(char* buffer, std::size_t capacity) override { return inner_.ownFilePath(buffer, capacity); }

 private:
  Platform& inner_;
  std::uint32_t created_ = 0;
  std::uint64_t discarded_ = 0;
};

}  // namespace sfx::tool
