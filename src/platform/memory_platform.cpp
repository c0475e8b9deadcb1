#include "platform/memory_platform.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace sfx {

namespace {

// A path in one form whichever separator it uses, without a separator at
// its end, so that "A\B\", "A/B" and "A\B" name the same directory.
std::string normalPath(const char* path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The one path that a member's file or folder has here.
std::string joined(const MemberPath& path) {
  const std::string destination = normalPath(path.destination.text());
  const std::string below = normalPath(path.below.text());
  if (destination.empty()) return below;
  return below.empty() ? destination : destination + '\\' + below;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool SpanSource::read(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  std::memcpy(buffer, bytes_ + offset, count);
  return true;
}

MemoryPlatform::MemoryPlatform(MemoryPlatformOptions options)
    : options_(std::move(options)), freeParagraphs_(options_.freeParagraphs) {}

MemoryPlatform::~MemoryPlatform() {
  // An output still open when the run is given up is not kept.
  if (outputOpen_) finishOutput(kOutputHandle, false);
}

MemoryPlatform::ReadSlot* MemoryPlatform::readSlot(Handle handle) {
  if (handle < 0 || handle >= kReadHandles || !slots_[handle].used) return nullptr;
  return &slots_[handle];
}

bool MemoryPlatform::isDirectory(const std::string& path) const { return contains(directories_, path); }

int MemoryPlatform::openForReading(SystemPath path, Handle& handle) {
  const std::string wanted = normalPath(path.text());
  if (options_.source == nullptr || wanted != normalPath(options_.fileName.c_str())) {
    return isDirectory(wanted) ? dos::kAccessDenied : dos::kFileNotFound;
  }
  for (Handle h = 0; h < kReadHandles; ++h) {
    ReadSlot& s = slots_[h];
    if (s.used) continue;
    if (!s.ahead) {
      s.ahead.reset(new (std::nothrow) std::uint8_t[kReadAheadBytes]);
      if (!s.ahead) return dos::kTooManyOpenFiles;
    }
    s.used = true;
    s.position = 0;
    s.aheadStart = 0;
    s.aheadLength = 0;
    handle = h;
    return dos::kOk;
  }
  return dos::kTooManyOpenFiles;
}

// Up to `count` bytes at `offset`, as many as the file holds there.
bool MemoryPlatform::fill(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  const std::uint32_t size = options_.source->size();
  got = offset >= size ? 0 : std::min(count, size - offset);
  return got == 0 || options_.source->read(offset, buffer, got);
}

int MemoryPlatform::read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  ReadSlot* s = readSlot(handle);
  if (!s) return dos::kReadFault;
  while (got < count) {
    const std::uint32_t at = s->position;
    if (at >= s->aheadStart && at - s->aheadStart < s->aheadLength) {
      const std::uint32_t offset = at - s->aheadStart;
      const std::uint32_t n = std::min(s->aheadLength - offset, count - got);
      std::memcpy(buffer + got, s->ahead.get() + offset, n);
      got += n;
      s->position += n;
      continue;
    }
    const std::uint32_t want = count - got;
    std::uint32_t n = 0;
    if (want < kReadAheadBytes) {
      if (!fill(at, s->ahead.get(), kReadAheadBytes, n)) return dos::kReadFault;
      s->aheadStart = at;
      s->aheadLength = n;
    } else {
      if (!fill(at, buffer + got, want, n)) return dos::kReadFault;
      got += n;
      s->position += n;
    }
    if (n == 0) break;  // the end of the file
  }
  return dos::kOk;
}

std::uint32_t MemoryPlatform::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
  ReadSlot* s = readSlot(handle);
  if (!s) return 0;
  const std::int64_t base = origin == SeekOrigin::FromStart ? 0 : static_cast<std::int64_t>(s->position);
  // Positions are 32-bit values; a move past the largest stops there.
  const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, 0xFFFFFFFF);
  s->position = static_cast<std::uint32_t>(target);
  return s->position;
}

void MemoryPlatform::close(Handle handle) {
  if (ReadSlot* s = readSlot(handle)) s->used = false;
}

int MemoryPlatform::createOutput(const MemberPath& path, Handle& handle) {
  if (outputOpen_) return dos::kTooManyOpenFiles;
  const std::string target = joined(path);
  if (target.empty() || isDirectory(target)) return dos::kAccessDenied;
  const std::size_t slash = target.rfind('\\');
  if (slash != std::string::npos && !isDirectory(target.substr(0, slash))) return dos::kPathNotFound;
  outputOpen_ = true;
  outputPath_ = target;
  outputDate_ = outputTime_ = 0;
  if (options_.sink) options_.sink->begin(target.c_str());
  handle = kOutputHandle;
  return dos::kOk;
}

int MemoryPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  if (handle != kOutputHandle || !outputOpen_) return dos::kWriteFault;
  // A sink that takes nothing more is a full disk: a short count.
  if (options_.sink && count > 0 && !options_.sink->write(buffer, count)) return dos::kOk;
  written = count;
  return dos::kOk;
}

void MemoryPlatform::setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) {
  if (handle != kOutputHandle || !outputOpen_) return;
  outputDate_ = date;
  outputTime_ = time;
}

int MemoryPlatform::finishOutput(Handle handle, bool keep) {
  if (handle != kOutputHandle || !outputOpen_) return dos::kGeneralFailure;
  outputOpen_ = false;
  if (options_.sink) options_.sink->end(keep, outputDate_, outputTime_);
  if (keep && !contains(keptFiles_, outputPath_)) keptFiles_.push_back(outputPath_);
  return dos::kOk;
}

// Makes `dir` inside its parent, as on a disk: not when the parent is
// missing or something is there already.
void MemoryPlatform::makeOne(const std::string& dir) {
  if (dir.empty() || isDirectory(dir) || contains(keptFiles_, dir)) return;
  const std::size_t slash = dir.rfind('\\');
  if (slash != std::string::npos && !isDirectory(dir.substr(0, slash))) return;
  directories_.push_back(dir);
}

void MemoryPlatform::makeDirectory(const MemberPath& path) {
  const std::string dir = joined(path);
  if (normalPath(path.below.text()).empty()) {
    // The destination, with every folder above it that is missing.
    for (std::size_t at = dir.find('\\'); at != std::string::npos; at = dir.find('\\', at + 1)) {
      makeOne(dir.substr(0, at));
    }
  }
  makeOne(dir);
}

bool MemoryPlatform::fileExists(const MemberPath& path) { return contains(keptFiles_, joined(path)); }

bool MemoryPlatform::isSystemDirectory(SystemPath path) { return isDirectory(normalPath(path.text())); }

bool MemoryPlatform::systemFormOf(LogicPath path, char* buffer, std::size_t capacity) {
  const std::size_t length = std::strlen(path.text());
  if (length >= capacity) return false;
  std::memcpy(buffer, path.text(), length + 1);
  return true;
}

void MemoryPlatform::writeConsole(std::uint8_t byte) {
  if (console_.size() < options_.consoleKept) console_ += static_cast<char>(byte);
}

void* MemoryPlatform::allocate(std::uint32_t paragraphs) {
  if (paragraphs > freeParagraphs_) return nullptr;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(paragraphs) * 16 + 1]);
  if (!block) return nullptr;
  freeParagraphs_ -= paragraphs;
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

bool MemoryPlatform::ownFilePath(char* buffer, std::size_t capacity) {
  const std::string& name = options_.fileName;
  if (name.size() >= capacity) return false;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace sfx
