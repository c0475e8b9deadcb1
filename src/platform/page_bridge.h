// The engine built for a web page talks to the page's script through the
// functions of page_bridge.js, which the script backs when it loads the
// module: the file the user gave, read piece by piece (the script reads a
// slice of it for each call, so the file is never copied whole), the files
// the run writes, handed over as they are written, and how far work has
// come. This is the page's platform; MemoryPlatform runs the run over it.
#pragma once

#include <cstdint>

#include "platform/memory_platform.h"

namespace sfx {

// The page's file, read through the script.
class PageFileSource final : public ByteSource {
 public:
  explicit PageFileSource(std::uint32_t size) : size_(size) {}
  std::uint32_t size() const override { return size_; }
  bool read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) override;

 private:
  std::uint32_t size_;
};

// Hands the run's files and folders to the script. Their paths reach it as
// UTF-8, code page 437 letters as the characters they stand for, with '/'
// between directories.
class PageOutputSink final : public OutputSink {
 public:
  void begin(const char* path) override { beginFile(path, NameEncoding::Cp437); }
  void beginFile(const char* path, NameEncoding encoding) override;
  bool write(const std::uint8_t* bytes, std::uint32_t count) override;
  void end(bool keep, std::uint16_t date, std::uint16_t time) override;
  void modified(std::int64_t seconds) override;
  void mode(std::uint16_t bits) override;
  void folder(const char* path, NameEncoding encoding) override;
};

// Tells the script that work has come to byte `done` of `total`.
void tellPageProgress(std::uint32_t done, std::uint32_t total);

}  // namespace sfx
