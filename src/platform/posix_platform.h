// The system services on a POSIX system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_date_time.h"
#include "platform/host_options.h"
#include "platform/platform.h"

namespace sfx {

// The options of a POSIX platform: those of every host platform, with the
// console given as file descriptors (-1 for none: output is dropped, a key
// reads the end of input).
struct PosixPlatformOptions {
  int consoleIn = 0;                                   // keys are read from here
  int consoleOut = 1;                                  // console bytes go here
  std::uint32_t freeParagraphs = kPlentifulParagraphs;  // the memory there is to allocate
  const char* ownPath = nullptr;                       // the program's own file, when not the running executable
  // For the program itself: a console that goes away (a closed pipe) does
  // not end the run, and an interrupt or termination removes the output
  // file being written before the process ends. At most one platform of a
  // process may take the signals.
  bool handleSignals = false;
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
  int finishOutput(Handle handle, bool keep) override;
  int replaceOutput(Handle handle) override;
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
  State* state_;  // owned; large, so kept off the caller's stack
};

// The error code for a system error number.
int dosErrorFromErrno(int error);

// True when the locale that the environment values LC_ALL, LC_CTYPE and LANG
// select (the first one set and not empty; nullptr for one not set) names
// the UTF-8 character set, as in "en_US.UTF-8", "C.utf8" or "de_DE.UTF-8@euro".
bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// Joins `count` arguments with single blanks into a command tail ended by CR
// and a NUL. Here an absolute path also begins with '/', so an argument that
// begins with '/' and whose first component is longer than one character and
// names a directory (asked through `isDirectory`, e.g. "/home/me/out") is a
// destination, not an option group: it goes in with its '/' written as '\'.
// Every other argument goes in as it stands. Each argument stays one word of
// the tail: one that holds a blank (or any character up to 20h) goes in
// between '"' quotes, and a '"' of an argument itself is left out, as no
// file name can hold one. False when the tail does not fit `capacity` bytes.
bool joinArguments(int count, const char* const* arguments, bool (*isDirectory)(const char* path), char* tail,
                   std::size_t capacity);

}  // namespace sfx
