// The FILE that list, test and extract read: a path, or "-" for standard
// input. The run reads its file more than once and from several places, so
// standard input is first copied whole into a temporary file without a
// name, which goes when the command ends, however it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

// FILE "-": standard input.
inline constexpr const char* kStandardInput = "-";

// Finds the archive in the file at `path` on the host, as
// locateArchiveOfSize does, once the host says it is a regular file.
// Throws UsageError when the file is none of the kinds locateArchiveOfSize
// finds or cannot be found, and IoError when it cannot be read.
LocatedArchive locateArchive(Platform& sys, const std::string& path);

// A platform that passes every call to `host`, but for FILE "-", whose
// opens, reads and seeks it serves from the copy of standard input.
class InputFile final : public ForwardingPlatform {
 public:
  // For `file` "-", copies standard input to its end. Throws IoError when
  // no temporary file can be made or written, UsageError when the input
  // passes the 4 GiB an archive can span.
  InputFile(Platform& host, const std::string& file);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Finds the archive in the file, as locateArchive does.
  LocatedArchive locate();

  int openForReading(SystemPath path, Handle& handle) override;
  int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) override;
  void close(Handle handle) override;

 private:
  bool spooled() const { return spool_ != nullptr; }
  // Moves the copy's own position to `position`.
  bool moveTo(std::uint64_t position);

  std::string file_;
  std::FILE* spool_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;  // the copy's own position
  // The position of each handle open on the copy; the handle is a number
  // far above any real file's, plus its index here.
  std::vector<std::int64_t> handles_;
};

}  // namespace sfx::tool
