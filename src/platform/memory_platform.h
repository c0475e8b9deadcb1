// The run's services without a file system: the one file there is to read
// comes from a ByteSource, and every file the run writes is handed to an
// OutputSink as it is written. The page that inspects a file in a browser
// runs on it (its file lives in the browser, read piece by piece), and so
// can any test that wants a run with nothing on disk.
//
// The source is only read; the files the run writes live apart from it, in
// a destination that starts empty: directories exist once the run has made
// them, a file once the run has kept it, so the run meets the answers it
// would meet in an empty folder on a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_options.h"
#include "platform/owned.h"
#include "platform/platform.h"

namespace sfx {

// The bytes of the one file a MemoryPlatform reads.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The file's length in bytes.
  virtual std::uint32_t size() const = 0;
  // Copies the `count` bytes at `offset` to `buffer`; they lie inside the
  // file (offset + count <= size()). False when they cannot be read.
  virtual bool read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) = 0;
};

// A ByteSource over bytes in memory, which must outlive it.
class SpanSource final : public ByteSource {
 public:
  SpanSource(const std::uint8_t* bytes, std::uint32_t size) : bytes_(bytes), size_(size) {}
  std::uint32_t size() const override { return size_; }
  bool read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) override;

 private:
  const std::uint8_t* bytes_;
  std::uint32_t size_;
};

// Where the files the run writes go, one at a time, in the order written.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // A new file at `path` begins: the destination and the member's path
  // below it, joined by '\' ('\' between all their components), its names
  // in code page 437.
  virtual void begin(const char* path) = 0;
  // The same, the names spelt as `encoding` says: UTF-8 where the records
  // of ours gave the path. A sink that takes code page 437 only is handed
  // the path as it is.
  virtual void beginFile(const char* path, NameEncoding encoding) {
    static_cast<void>(encoding);
    begin(path);
  }
  // The next bytes of it. False when they cannot be taken: the run then
  // meets a full disk.
  virtual bool write(const std::uint8_t* bytes, std::uint32_t count) = 0;
  // The file is complete. With `keep` the run keeps it; without, the run
  // has given it up (a CRC mismatch, a failed read) and it is to go.
  // `date` and `time` are the packed stamp the run gave it (0 and 0 when it
  // gave none).
  virtual void end(bool keep, std::uint16_t date, std::uint16_t time) = 0;
  // What the records of ours add to the file begun last, told before its
  // end: its modification time to the second (seconds since 1970, UTC), and
  // its POSIX permission bits.
  virtual void modified(std::int64_t seconds) { static_cast<void>(seconds); }
  virtual void mode(std::uint16_t bits) { static_cast<void>(bits); }
  // The run made the directory `path` (as for beginFile).
  virtual void folder(const char* path, NameEncoding encoding) {
    static_cast<void>(path);
    static_cast<void>(encoding);
  }
};

struct MemoryPlatformOptions {
  std::string fileName;              // the path under which the run opens the source
  ByteSource* source = nullptr;      // the file's bytes; none: the file is not found
  OutputSink* sink = nullptr;        // where output files go; none: they are dropped
  std::uint32_t freeParagraphs = kPlentifulParagraphs;  // the memory there is to allocate
  std::size_t consoleKept = 0;       // console bytes kept for console(); the rest is dropped
};

class MemoryPlatform final : public Platform {
 public:
  explicit MemoryPlatform(MemoryPlatformOptions options);
  ~MemoryPlatform() override;
  MemoryPlatform(const MemoryPlatform&) = delete;
  MemoryPlatform& operator=(const MemoryPlatform&) = delete;

  // The first consoleKept bytes the run printed, as printed (code page 437).
  const std::string& console() const;

  // Opens the source under its file name; 2 for any other path, 4 when
  // every handle is in use.
  int openForReading(SystemPath path, Handle& handle) override;
  // Serves small reads from a read-ahead buffer, so that a scan one byte at
  // a time asks the source for a few large pieces.
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
  void close(Handle handle) override;
  // 3 when the directory it goes in has not been made, 5 when `path` is a
  // directory, 4 while another output is open.
  int createOutput(const MemberPath& path, Handle& handle) override;
  int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t& written) override;
  void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) override;
  // Both are told to the sink.
  void setModifiedTime(Handle handle, std::int64_t seconds) override;
  void setExecutable(Handle handle, std::uint16_t mode) override;
  int finishOutput(Handle handle, bool keep) override;
  void makeDirectory(const MemberPath& path) override;
  bool fileExists(const MemberPath& path) override;
  bool isSystemDirectory(SystemPath path) override;
  // This platform's own form of a path is the logic's: '\' between
  // components ('/' is taken for '\' wherever a path is looked up).
  bool systemFormOf(LogicPath path, char* buffer, std::size_t capacity) override;
  void writeConsole(std::uint8_t byte) override;
  void flushConsole() override {}
  // There is no keyboard: every question reads the end of input.
  int readKey() override { return -1; }
  std::uint32_t largestFreeBlock() override;
  void* allocate(std::uint32_t paragraphs) override;
  bool ownFilePath(char* buffer, std::size_t capacity) override;

 private:
  struct State;
  Owned<State> state_;  // large, so kept off the caller's stack
};

// A path the run hands its platform (the destination and the member's path,
// '\' between) in UTF-8 with '/' between its components, as the page and
// its tests name files.
std::string utf8SlashPath(const char* path, NameEncoding encoding);

}  // namespace sfx
