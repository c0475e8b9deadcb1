// A sink for the memory platform that keeps every file a run writes, in the
// order written, and can play a full disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_platform.h"

namespace sfx::test {

struct OutputFile {
  std::string path;
  std::string bytes;
  bool kept = false;                 // the run kept it rather than gave it up
  std::uint16_t date = 0, time = 0;  // the stamp the run gave it
};

class CollectingSink final : public OutputSink {
 public:
  void begin(const char* path) override { files.push_back({path, "", false, 0, 0}); }
  bool write(const std::uint8_t* bytes, std::uint32_t count) override {
    if (room < count) return false;
    room -= count;
    files.back().bytes.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  void end(bool keep, std::uint16_t date, std::uint16_t time) override {
    files.back().kept = keep;
    files.back().date = date;
    files.back().time = time;
  }
  std::vector<OutputFile> files;
  std::uint32_t room = 0xFFFFFFFF;  // bytes it takes before the disk is full
};

}  // namespace sfx::test
