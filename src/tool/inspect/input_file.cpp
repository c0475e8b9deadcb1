/*
 * Serves an archive's bytes either from the host's own file or from a copy of standard input. The
 * constructor fills the copy to its end before anything is read, so size_ is fixed from then on.
 * Handles on the copy are plain numbers, each with a position of its own in handles_, while the
 * single stream behind them keeps its actual position in at_. A read brings the stream to its
 * handle's position through moveTo; a seek changes only the number kept for the handle. Calls for
 * other paths or lower handles go on to the inner platform.
 */
#include "tool/inspect/input_file.h"

#include <climits>
#include <cstring>

#include "platform/host_files.h"
#include "tool/errors.h"

namespace sfx::tool {

namespace {

// The first handle on the copy, far above those of any real file (and of
// the handles other wrappers give out).
constexpr Handle kFirstSpoolHandle = 1 << 22;
constexpr std::int64_t kClosed = -1;

}  // namespace

InputFile::InputFile(Platform& host, const std::string& file) : ForwardingPlatform(host), file_(file) {
  if (file != kStandardInput) return;
  spool_ = std::tmpfile();
  if (spool_ == nullptr) throw IoError("cannot make a temporary file to hold standard input");
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stdin);
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, got, spool_) != got) {
      throw IoError("cannot write the temporary file that holds standard input");
    }
    size_ += got;
    // An archive's positions are 32 bits: what lies further is no archive.
    if (size_ > 0xFFFFFFFFu) throw UsageError("standard input is 4 GiB or larger, more than an archive can span");
  }
  if (std::ferror(stdin)) throw IoError("cannot read standard input");
  if (std::fflush(spool_) != 0) throw IoError("cannot write the temporary file that holds standard input");
  // Writing left the stream at its end. A read starts below size_, so the first one cannot match
  // at_ and moveTo seeks back.
  at_ = size_;
}

InputFile::~InputFile() {
  if (spool_ != nullptr) std::fclose(spool_);
}

LocatedArchive locateArchive(Platform& sys, const std::string& path) {
  switch (pathKind(path)) {
    case PathKind::Missing:
      throw UsageError("cannot find " + path);
    case PathKind::Directory:
      throw UsageError(path + " is a folder, not a self-extracting file");
    case PathKind::Other:
      throw UsageError(path + " is not a regular file");
    case PathKind::Regular:
      break;
  }
  // The size is asked for only now that the path is known to be a regular file.
  return locateArchiveOfSize(sys, path, fileSize(path));
}

LocatedArchive InputFile::locate() {
  if (!spooled()) return locateArchive(inner_, file_);
  // Passing this object as the platform lets an open of "-" reach the copy, and size_ stands in
  // for a size the host cannot give.
  return locateArchiveOfSize(*this, file_, size_);
}

bool InputFile::moveTo(std::uint64_t position) {
  if (position == at_) return true;
  // fseek takes a long, which may be 32 bits: from the start in steps.
  if (std::fseek(spool_, 0, SEEK_SET) != 0) return false;
  // With a 32-bit long, position 3000000000 takes two steps: 2147483647, then 852516353.
  std::uint64_t left = position;
  while (left > 0) {
    const long step = left > static_cast<std::uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(left);
    if (std::fseek(spool_, step, SEEK_CUR) != 0) return false;
    left -= static_cast<std::uint64_t>(step);
  }
  at_ = position;
  return true;
}

int InputFile::openForReading(SystemPath path, Handle& handle) {
  if (!spooled() || std::strcmp(path.text(), kStandardInput) != 0) return inner_.openForReading(path, handle);
  std::size_t slot = 0;
  while (slot < handles_.size() && handles_[slot] != kClosed) ++slot;
  // A closed slot is used again before the list grows, so handle numbers stay dense: the first is
  // 4194304, the next 4194305.
  if (slot == handles_.size()) handles_.push_back(kClosed);
  handles_[slot] = 0;
  handle = kFirstSpoolHandle + static_cast<Handle>(slot);
  return dos::kOk;
}

int InputFile::read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  if (!spooled() || handle < kFirstSpoolHandle) return inner_.read(handle, buffer, count, got);
  std::int64_t& position = handles_[static_cast<std::size_t>(handle - kFirstSpoolHandle)];
  got = 0;
  // At or past the end a read succeeds with got 0, as at the end of a file.
  if (static_cast<std::uint64_t>(position) >= size_) return dos::kOk;
  if (!moveTo(static_cast<std::uint64_t>(position))) return dos::kReadFault;
  const std::size_t n = std::fread(buffer, 1, count, spool_);
  if (n < count && std::ferror(spool_)) {
    std::clearerr(spool_);
    // Reads ask only for positions below size_, so this value matches none of them and forces a
    // seek.
    at_ = size_ + 1;  // unknown: sought again next time
    return dos::kReadFault;
  }
  got = static_cast<std::uint32_t>(n);
  at_ += n;
  position += n;
  return dos::kOk;
}

std::uint32_t InputFile::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
  if (!spooled() || handle < kFirstSpoolHandle) return inner_.seek(handle, offset, origin);
  std::int64_t& position = handles_[static_cast<std::size_t>(handle - kFirstSpoolHandle)];
  std::int64_t target = origin == SeekOrigin::FromStart ? offset : position + offset;
  // The position is held between 0 and 4294967295, so the 32-bit result is exact. It may lie past
  // size_; a read there then gets nothing.
  if (target < 0) target = 0;
  if (target > 0xFFFFFFFFll) target = 0xFFFFFFFFll;
  position = target;
  return static_cast<std::uint32_t>(target);
}

void InputFile::close(Handle handle) {
  if (!spooled() || handle < kFirstSpoolHandle) return inner_.close(handle);
  handles_[static_cast<std::size_t>(handle - kFirstSpoolHandle)] = kClosed;
}

}  // namespace sfx::tool
