// The system services on a POSIX system. Beside this file: posix_output.*
// (member files), posix_time.cpp (local time), posix_process.cpp (the
// process and its command tail), posix_text.* (the rules that need no
// system call), posix_signals.h (the signals that end a program).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_options.h"
#include "platform/owned.h"
#include "platform/platform.h"

namespace sfx {

// The options of a POSIX platform: those of every host platform, with the
// console given as file descriptors (-1 for none: output is dropped, a key
// reads the end of input).
struct PosixPlatformOptions : HostCommonOptions {
  int consoleIn = 0;   // keys are read from here
  int consoleOut = 1;  // console bytes go here
  // Output files are written without a name until they are complete, where
  // the system allows it; off, they are always written under a temporary
  // name beside their target, as where it does not.
  bool unnamedOutputs = true;
};

class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(const PosixPlatformOptions& options = {});
  explicit PosixPlatform(const HostOptions& options);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  int openForReading(SystemPath path, Handle& handle) override;
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
  void close(Handle handle) override;
  int createOutput(const MemberPath& path, Handle& handle) override;
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
            std::uint32_t& written) override;
  void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) override;
  void setModifiedTime(Handle handle, std::int64_t seconds) override;
  void setExecutable(Handle handle, std::uint16_t mode) override;
  int finishOutput(Handle handle, bool keep) override;
  int replaceOutput(Handle handle) override;
  bool placesWholeOutputs() override { return true; }
  int placeWholeOutput(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count,
                       const WholeOutputStamp& stamp, WholeOutputStep& failed) override;
  void makeDirectory(const MemberPath& path) override;
  bool fileExists(const MemberPath& path) override;
  bool isSystemDirectory(SystemPath path) override;
  bool systemFormOf(LogicPath path, char* buffer, std::size_t capacity) override;
  void writeConsole(std::uint8_t byte) override;
  void flushConsole() override;
  void flushConsoleSoon() override;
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
