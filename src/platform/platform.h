// The system services the extraction logic relies on, under names of our own.
//
// The logic was made for a small disk operating system: numbered handles,
// numbered error codes, a console of single bytes, memory counted in
// paragraphs of 16 bytes. This interface gives exactly those services; the
// POSIX implementation is the only code that talks to the system. Every path
// handed in uses '\' as its separator, as the logic builds it; the
// implementation turns it into the system's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx {

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// Error codes, as the logic distinguishes them.
namespace dos {
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kGeneralFailure = 31;  // shown by the default row of the error table
inline constexpr int kReadFault = 100;      // "Disk read error"
inline constexpr int kWriteFault = 101;     // "Disk full or write error"
}  // namespace dos

enum class SeekOrigin { FromStart, FromCurrent };

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading. Returns 0 and sets `handle`, or an
  // error code (2 not found, 3 path not found, 4 too many open files,
  // 5 access denied or a directory).
  virtual int openForReading(const char* path, Handle& handle) = 0;

  // Reads up to `count` bytes at the handle's position and advances it.
  // Returns 0 with `got` set (below `count` only at the end of the file, 0
  // there), or an error code (100 for a failed read). Small reads, such as
  // a scan one byte at a time, are served from a buffer.
  virtual int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;

  // Moves the handle's position and returns the new one. A position past the
  // end of the file is allowed: reads there return 0 bytes. A move past the
  // largest 32-bit position stops there; it never wraps round.
  virtual std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) = 0;

  // Closes a handle from openForReading.
  virtual void close(Handle handle) = 0;

  // Creates an empty output file that will take the place of `path`. The
  // bytes go to a new file beside the target; an existing file at `path` is
  // not touched until finishOutput keeps the new one. Returns 0 and sets
  // `handle`, or an error code: 3 when a directory on the path is missing,
  // 5 when the target is a directory or a file the user may not replace.
  virtual int createOutput(const char* path, Handle& handle) = 0;

  // Writes `count` bytes to an output file. Returns 0 with `written` set
  // (below `count` when the disk is full), or an error code.
  virtual int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
                    std::uint32_t& written) = 0;

  // Stamps an output file with a packed date and time, taken as local time.
  virtual void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) = 0;

  // Closes an output file. With `keep` it replaces the target in one step;
  // without, it is removed and the target stays as it was. Returns 0 or an
  // error code (the file is removed then too).
  virtual int finishOutput(Handle handle, bool keep) = 0;

  // Makes a directory. The result is not looked at by the logic.
  virtual void makeDirectory(const char* path) = 0;

  // True when a file (not a directory) exists at `path`.
  virtual bool fileExists(const char* path) = 0;

  // True when `path`, a path in the system's own form, names a directory.
  virtual bool isSystemDirectory(const char* path) = 0;

  // Console output, one byte as it is. Output is buffered: flushConsole
  // sends it, and reading a key flushes first.
  virtual void writeConsole(std::uint8_t byte) = 0;
  virtual void flushConsole() = 0;

  // Reads one key and echoes it. Returns the byte, or -1 when the input has
  // ended.
  virtual int readKey() = 0;

  // Memory, in paragraphs of 16 bytes: the largest block that can still be
  // had, and one block of that many paragraphs (nullptr when it cannot be).
  virtual std::uint32_t largestFreeBlock() = 0;
  virtual void* allocate(std::uint32_t paragraphs) = 0;

  // The path of the running program's own file, in the system's form, into
  // `buffer`. Returns false when it cannot be told.
  virtual bool ownFilePath(char* buffer, std::size_t capacity) = 0;
};

}  // namespace sfx
