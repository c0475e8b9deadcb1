// A platform that passes every call to another one. Wrappers derive from it
// and override only the services they change. A file placed whole is not
// passed on: a wrapper sees every output file through createOutput and its
// handle, as the inner platform's placesWholeOutputs is not asked.
#pragma once

#include "platform/platform.h"

namespace sfx {

// Each service hands its arguments on unchanged and returns the inner platform's own result, so a
// wrapper that overrides one of them leaves the rest working as before. The class keeps no state
// beyond the reference to the inner platform: a handle is the one the inner platform gave out and
// means the same on both sides. Calls on one file therefore belong together. A wrapper whose
// createOutput or openForReading gives out handles of its own also has to answer the other calls
// that take such a handle.
class ForwardingPlatform : public Platform {
 public:
  // Borrows `inner` without owning it: the inner platform must outlive this object, as each call
  // goes through the reference.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  int openForReading(SystemPath path, Handle& handle) override { return inner_.openForReading(path, handle); }
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    return inner_.read(handle, buffer, count, got);
  }
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override {
    return inner_.seek(handle, offset, origin);
  }
  void close(Handle handle) override { inner_.close(handle); }
  int createOutput(const MemberPath& path, Handle& handle) override { return inner_.createOutput(path, handle); }
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t& written) override {
    return inner_.write(handle, buffer, count, written);
  }
  void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) override {
    inner_.setDateTime(handle, date, time);
  }
  void setModifiedTime(Handle handle, std::int64_t seconds) override { inner_.setModifiedTime(handle, seconds); }
  void setExecutable(Handle handle, std::uint16_t mode) override { inner_.setExecutable(handle, mode); }
  int finishOutput(Handle handle, bool keep) override { return inner_.finishOutput(handle, keep); }
  int replaceOutput(Handle handle) override { return inner_.replaceOutput(handle); }
  void makeDirectory(const MemberPath& path) override { inner_.makeDirectory(path); }
  bool fileExists(const MemberPath& path) override { return inner_.fileExists(path); }
  bool isSystemDirectory(SystemPath path) override { return inner_.isSystemDirectory(path); }
  bool systemFormOf(LogicPath path, char* buffer, std::size_t capacity) override {
    return inner_.systemFormOf(path, buffer, capacity);
  }
  void writeConsole(std::uint8_t byte) override { inner_.writeConsole(byte); }
  void flushConsole() override { inner_.flushConsole(); }
  void flushConsoleSoon() override { inner_.flushConsoleSoon(); }
  void startConsoleText(ConsoleText kind) override { inner_.startConsoleText(kind); }
  int readKey() override { return inner_.readKey(); }
  std::uint32_t largestFreeBlock() override { return inner_.largestFreeBlock(); }
  void* allocate(std::uint32_t paragraphs) override { return inner_.allocate(paragraphs); }
  bool ownFilePath(char* buffer, std::size_t capacity) override { return inner_.ownFilePath(buffer, capacity); }

 protected:
  // Open to derived classes so that an override can do its own part and still pass the call on. As
  // a reference it stays bound to one platform for the object's whole life.
  Platform& inner_;
};

}  // namespace sfx
