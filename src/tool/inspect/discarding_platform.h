// A platform for checking an archive without writing anything: it passes
// every call to another platform except those on output files, which it
// accepts and counts but never lets reach the disk, and the console's text,
// which nobody sees (the tool reports from what the run's observer saw),
// dropped here rather than passed on byte by byte. With Reading::Ahead it
// reads ahead of the run on the files it reads, as ReadingAheadPlatform
// does.
#pragma once

#include <cstdint>

#include "tool/inspect/reading_ahead_platform.h"

namespace sfx::tool {

class DiscardingPlatform final : public ReadingAheadPlatform {
 public:
  explicit DiscardingPlatform(Platform& inner, Reading mode = Reading::AsAsked) : ReadingAheadPlatform(inner, mode) {}

  // Output files handed out, and bytes written to them, so far.
  std::uint32_t outputsCreated() const { return created_; }
  std::uint64_t bytesDiscarded() const { return discarded_; }

  // Hands out a handle of its own; nothing is created.
  int createOutput(const MemberPath& path, Handle& handle) override;
  // Takes every byte and drops it.
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t& written) override;
  void setDateTime(Handle, std::uint16_t, std::uint16_t) override {}
  void setModifiedTime(Handle, std::int64_t) override {}
  void setExecutable(Handle, std::uint16_t) override {}
  int finishOutput(Handle, bool) override { return dos::kOk; }
  void makeDirectory(const MemberPath&) override {}
  // No file is ever in the way, so no question is asked.
  bool fileExists(const MemberPath&) override { return false; }
  void writeConsole(std::uint8_t) override {}
  void writeConsoleBytes(const std::uint8_t*, std::size_t) override {}
  void flushConsole() override {}
  void flushConsoleSoon() override {}
  void startConsoleText(ConsoleText) override {}

 private:
  std::uint32_t created_ = 0;
  std::uint64_t discarded_ = 0;
};

}  // namespace sfx::tool
