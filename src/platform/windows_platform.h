// The system services on Windows, through the wide-character Win32 API.
//
// A SystemPath is UTF-8 and a LogicPath code page 437, as windows_text.h
// tells; both become UTF-16 at the system call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_options.h"
#include "platform/platform.h"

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
  int finishOutput(Handle handle, bool keep) override;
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
  State* state_;  // owned; large, so kept off the caller's stack
};

// Longest path in UTF-16 units that the layer passes to the system, a long
// path's "\\?\" included.
inline constexpr std::size_t kWindowsPathUnits = 32768;

// The UTF-16 form for the system of the UTF-8 path `path`, NUL-terminated,
// in `out` (kWindowsPathUnits units); a path too long for the system's
// ordinary form is given in its long form ("\\?\" and the full path). False
// when it cannot be formed.
bool systemPathOf(const char* path, wchar_t* out);

}  // namespace sfx
