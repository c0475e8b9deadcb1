// The system services on Windows, through the wide-character Win32 API.
//
// A SystemPath is UTF-8 and a LogicPath code page 437, as windows_text.h
// tells; both become UTF-16 at the system call. Beside this file:
// windows_output.* (member files), windows_time.* (local time),
// windows_process.cpp (the process and its command line), windows_paths.*
// (the long form of paths), windows_text.* (the rules that need no system
// call).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_options.h"
#include "platform/owned.h"
#include "platform/platform.h"
#include "platform/windows_paths.h"

namespace sfx {

class WindowsPlatform final : public Platform {
 public:
  explicit WindowsPlatform(const HostOptions& options = {});
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  int openForReading(SystemPath path, Handle& handle) override;
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
  void close(Handle handle) override;
  int createOutput(const MemberPath& path, Handle& handle) override;
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
            std::uint32_t& written) override;
  void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) override;
  void setModifiedTime(Handle handle, std::int64_t seconds) override;
  int finishOutput(Handle handle, bool keep) override;
  bool placesWholeOutputs() override { return true; }
  int placeWholeOutput(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count,
                       const WholeOutputStamp& stamp, WholeOutputStep& failed) override;
  void makeDirectory(const MemberPath& path) override;
  bool fileExists(const MemberPath& path) override;
  bool isSystemDirectory(SystemPath path) override;
  bool systemFormOf(LogicPath path, char* buffer, std::size_t capacity) override;
  void writeConsole(std::uint8_t byte) override;
  void flushConsole() override;
  void startConsoleText(ConsoleText kind) override;
  int readKey() override;
  std::uint32_t largestFreeBlock() override;
  void* allocate(std::uint32_t paragraphs) override;
  bool ownFilePath(char* buffer, std::size_t capacity) override;

  struct State;

 private:
  Owned<State> state_;  // large, so kept off the caller's stack
};

}  // namespace sfx
