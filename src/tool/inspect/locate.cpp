#include "tool/inspect/locate.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "archive/layout.h"
#include "archive/member_reader.h"
#include "archive/stub_fields.h"
#include "control/run_state.h"
#include "tool/errors.h"
#include "tool/image/stub_record.h"

namespace sfx::tool {

namespace {

constexpr std::uint32_t kScanChunkBytes = 65536;
constexpr std::size_t kSignatureBytes = sizeof kStubSignature;

// A read handle on the file, closed when it goes.
class OpenFile {
 public:
  OpenFile(Platform& sys, const std::string& path) : sys_(sys), path_(path) {
    const int error = sys.openForReading(SystemPath(path.c_str()), handle_);
    if (error != dos::kOk) throw IoError("cannot open " + path);
  }
  ~OpenFile() { sys_.close(handle_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  Handle handle() const { return handle_; }

  // Up to `count` bytes from `offset`; fewer only at the end of the file.
  std::vector<std::uint8_t> readAt(std::uint32_t offset, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    sys_.seek(handle_, offset, SeekOrigin::FromStart);
    std::uint32_t got = 0;
    if (sys_.read(handle_, bytes.data(), count, got) != dos::kOk) throw IoError("cannot read " + path_);
    bytes.resize(got);
    return bytes;
  }

 private:
  Platform& sys_;
  std::string path_;
  Handle handle_ = kNoHandle;
};

// The offset of the first stub signature that lies whole in [from, end) of
// the file, or -1.
std::int64_t findSignature(OpenFile& file, std::uint64_t from, std::uint64_t end) {
  std::uint64_t offset = from;
  while (offset + kSignatureBytes <= end) {
    // Chunks overlap by a signature less one byte, so that one lying across
    // two chunks is still found.
    const std::uint64_t want = std::min<std::uint64_t>(kScanChunkBytes + kSignatureBytes - 1, end - offset);
    const std::vector<std::uint8_t> chunk =
        file.readAt(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(want));
    const auto at = std::search(chunk.begin(), chunk.end(), std::begin(kStubSignature), std::end(kStubSignature));
    if (at != chunk.end()) return static_cast<std::int64_t>(offset) + (at - chunk.begin());
    if (chunk.size() < want) break;
    offset += kScanChunkBytes;
  }
  return -1;
}

LocatedArchive locateOurs(OpenFile& file, const std::string& path, std::uint64_t size) {
  const std::int64_t at = findSignature(file, 0, size);
  if (at < 0) {
    throw UsageError(path + " is not a self-extracting file: neither a program of ours, an MS-DOS "
                            "executable nor an archive");
  }
  const std::uint32_t recordAt = static_cast<std::uint32_t>(at);
  const std::vector<std::uint8_t> record = file.readAt(recordAt, static_cast<std::uint32_t>(sizeof(StubRecord)));
  if (record.size() < sizeof(StubRecord)) throw UsageError(path + ": the stub record is cut off by the end of the file");
  const StubFields fields = readStubFields(record);
  if (fields.payloadOffset == 0) throw UsageError(path + " is the self-extractor program with no archive joined to it");
  if (fields.payloadOffset > size || fields.payloadOffset < recordAt + sizeof(StubRecord)) {
    throw UsageError(path + ": the stub record places the archive outside the file");
  }
  // The image in front of the archive holds its record exactly once;
  // behind it, the archive's members may carry records of their own.
  if (findSignature(file, recordAt + 1, fields.payloadOffset) >= 0) {
    throw UsageError(path + ": the self-extractor image holds the stub signature more than once");
  }
  return {ArchiveKind::SelfExtractor, fields.payloadOffset, 0, fields.selfName};
}

// An MZ header whose word at 3Ch points at a PE header starts a Windows
// program, not an MS-DOS one.
bool isWindowsProgram(OpenFile& file) {
  const std::vector<std::uint8_t> header = file.readAt(0, 0x40);
  if (header.size() < 0x40) return false;
  const std::vector<std::uint8_t> pe = file.readAt(loadLe32(header.data() + 0x3C), 4);
  return pe.size() == 4 && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0;
}

LocatedArchive locateBehindDosImage(Platform& sys, OpenFile& file, const std::string& path,
                                    const std::vector<std::uint8_t>& start) {
  const std::int64_t length =
      start.size() < 6 ? -1 : dosImageLength(loadLe16(start.data() + 2), loadLe16(start.data() + 4));
  if (length < 0) throw UsageError(path + ": its MZ header states no image length");
  const std::uint32_t stated = static_cast<std::uint32_t>(length);

  // The header reader, quiet, from the stated end of the image: a valid
  // header there is taken as it is, otherwise its scan finds the first one.
  auto scratch = std::make_unique<RunState>(sys);
  RunState& run = *scratch;
  run.memberHandle = file.handle();
  run.quietFlag = 1;
  sys.seek(file.handle(), stated, SeekOrigin::FromStart);
  readMemberHeader(run);
  if (run.exitCode.value >= ExitCode::kDosError) throw IoError("cannot read " + path);
  // A member header, not an end marker: a program whose image is followed
  // by anything else (a Windows program's own header, say) holds no archive.
  if (!checkMemberHeader(run.header) || run.header.method == 0) throw UsageError("no archive found in " + path);
  const std::uint32_t at = run.afterMarkerPosition - 1;
  LocatedArchive where{ArchiveKind::DosExecutable, at, stated, ""};
  where.skippedBytes = at - stated;
  return where;
}

}  // namespace

std::string locateWarning(const LocatedArchive& where) {
  if (where.skippedBytes == 0) return "";
  return std::to_string(where.skippedBytes) + " bytes passed over at offset " + std::to_string(where.statedOffset) +
         " to find the first member header";
}

const char* kindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::SelfExtractor:
      return "self-extractor";
    case ArchiveKind::DosExecutable:
      return "dos-executable";
    case ArchiveKind::Bare:
      return "bare";
  }
  return "";
}

std::int64_t dosImageLength(std::uint16_t lastPage, std::uint16_t pages) {
  if (pages == 0 || lastPage > 512) return -1;
  const std::int64_t full = static_cast<std::int64_t>(pages) * 512;
  return lastPage == 0 ? full : full - (512 - lastPage);
}

LocatedArchive locateArchiveOfSize(Platform& sys, const std::string& path, std::uint64_t size) {
  if (size > 0xFFFFFFFFu) throw UsageError(path + " is 4 GiB or larger, more than an archive can span");
  OpenFile file(sys, path);
  const std::vector<std::uint8_t> start = file.readAt(0, 6);
  if (start.empty()) throw UsageError(path + " is empty");
  if (start[0] == kMemberMarker) return {ArchiveKind::Bare, 0, 0, ""};
  if (start.size() >= 2 && start[0] == 'M' && start[1] == 'Z' && !isWindowsProgram(file)) {
    return locateBehindDosImage(sys, file, path, start);
  }
  return locateOurs(file, path, size);
}

}  // namespace sfx::tool
