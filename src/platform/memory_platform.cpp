/*
 * Runs the program without a disk: the one readable file comes from a byte source, output goes to
 * a sink, and directories and kept files exist only as lists of paths. Paths are brought into one
 * form before they are compared or listed. An output passes through createOutput, then write and
 * the calls that set its attributes, then finishOutput, which closes it and lists it if kept. One
 * output is open at a time, and its parent directory must have been made first. Without a sink the
 * same steps run and the bytes go nowhere.
 */
#include "platform/memory_platform.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/paragraph_blocks.h"
#include "platform/read_ahead.h"

namespace sfx {

namespace {

// A path in one form whichever separator it uses, without a separator at
// its end, so that "A\B\", "A/B" and "A\B" name the same directory.
std::string normalPath(const char* path) {
  std::string out(path);
  // Only separators at the end are dropped later: a doubled one inside the path stays, and a path
  // of nothing but separators becomes empty. Letter case is kept, so "A" and "a" are two names.
  std::replace(out.begin(), out.end(), '/', '\\');
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The one path that a member's file or folder has here.
std::string joined(const MemberPath& path) {
  // An empty part adds no separator: "A\" and "B/C" give "A\B\C", while an empty destination gives
  // "B\C".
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
  // Comparing `count` with what is left avoids the sum offset + count, which could wrap, and the
  // first test keeps the subtraction from going below zero. With 10 bytes and offset 8, a count of
  // 2 passes and 3 is refused.
  if (offset > size_ || count > size_ - offset) return false;
  std::memcpy(buffer, bytes_ + offset, count);
  return true;
}

struct MemoryPlatform::State {
  static constexpr int kReadHandles = 8;
  // One past the last read handle, so the two kinds never mix: readSlot refuses 8, and the output
  // calls refuse 0 to 7.
  static constexpr Handle kOutputHandle = kReadHandles;

  struct ReadSlot {
    bool used = false;
    // The source is asked for larger pieces than a disk: each may cost the
    // page a call into the browser.
    ReadAheadOf<16384> reading;
  };

  MemoryPlatformOptions options;
  ReadSlot slots[kReadHandles];
  bool outputOpen = false;
  std::string outputPath;
  // Held here until finishOutput, because the sink takes the packed date and time together with
  // the end of the file.
  std::uint16_t outputDate = 0;
  std::uint16_t outputTime = 0;
  std::vector<std::string> directories;  // made by the run, in the run's form
  std::vector<std::string> keptFiles;    // outputs the run kept
  std::string console;
  ParagraphBlocks memory;

  ReadSlot* readSlot(Handle handle) {
    if (handle < 0 || handle >= kReadHandles || !slots[handle].used) return nullptr;
    return &slots[handle];
  }

  bool isDirectory(const std::string& path) const { return contains(directories, path); }

  // Makes `dir` inside its parent, as on a disk: not when the parent is
  // missing or something is there already.
  void makeOne(const std::string& dir) {
    if (dir.empty() || isDirectory(dir) || contains(keptFiles, dir)) return;
    // "A\B" needs "A" in the list already; a name without a separator needs no parent.
    const std::size_t slash = dir.rfind('\\');
    if (slash != std::string::npos && !isDirectory(dir.substr(0, slash))) return;
    directories.push_back(dir);
  }
};

MemoryPlatform::MemoryPlatform(MemoryPlatformOptions options) {
  state_->options = std::move(options);
  state_->memory.grant(state_->options.freeParagraphs);
}

MemoryPlatform::~MemoryPlatform() {
  // An output still open when the run is given up is not kept.
  if (state_->outputOpen) finishOutput(State::kOutputHandle, false);
}

const std::string& MemoryPlatform::console() const { return state_->console; }

int MemoryPlatform::openForReading(SystemPath path, Handle& handle) {
  State& st = *state_;
  const std::string wanted = normalPath(path.text());
  // The program's own file is the only one that opens. An output that the run kept cannot be read
  // back and gives kFileNotFound.
  if (st.options.source == nullptr || wanted != normalPath(st.options.fileName.c_str())) {
    return st.isDirectory(wanted) ? dos::kAccessDenied : dos::kFileNotFound;
  }
  for (Handle h = 0; h < State::kReadHandles; ++h) {
    State::ReadSlot& s = st.slots[h];
    if (s.used) continue;
    s.used = true;
    // The slot may have served an earlier handle, so its reading starts afresh before it is given
    // out again.
    s.reading.restart();
    handle = h;
    return dos::kOk;
  }
  return dos::kTooManyOpenFiles;
}

int MemoryPlatform::read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  State::ReadSlot* s = state_->readSlot(handle);
  if (!s) return dos::kReadFault;
  // Not null here: a slot is in use only after openForReading, which opens nothing without a
  // source.
  ByteSource* source = state_->options.source;
  return s->reading.read(buffer, count, got, [source](std::uint64_t at, std::uint8_t* target, std::size_t asked) {
    // As many of the bytes asked for as the file holds there.
    const std::uint32_t size = source->size();
    // This test comes first because size - at would wrap for a position past the end. With size
    // 20000, asking for 16384 bytes at 16384 gives 3616, and at 20000 gives 0, the end of the
    // file; -1 reports a source that failed.
    if (at >= size) return std::int64_t{0};
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(asked, size - at));
    return source->read(static_cast<std::uint32_t>(at), target, n) ? std::int64_t{n} : std::int64_t{-1};
  });
}

std::uint32_t MemoryPlatform::seek(Handle handle, std::int64_t offset, SeekOrigin origin) {
  State::ReadSlot* s = state_->readSlot(handle);
  return s ? s->reading.seek(offset, origin) : 0;
}

void MemoryPlatform::close(Handle handle) {
  if (State::ReadSlot* s = state_->readSlot(handle)) s->used = false;
}

int MemoryPlatform::createOutput(const MemberPath& path, Handle& handle) {
  State& st = *state_;
  // The sink's calls carry no handle, so it could not tell the bytes of two open outputs apart.
  if (st.outputOpen) return dos::kTooManyOpenFiles;
  const std::string target = joined(path);
  if (target.empty() || st.isDirectory(target)) return dos::kAccessDenied;
  const std::size_t slash = target.rfind('\\');
  if (slash != std::string::npos && !st.isDirectory(target.substr(0, slash))) return dos::kPathNotFound;
  st.outputOpen = true;
  st.outputPath = target;
  st.outputDate = st.outputTime = 0;
  // The path's text is freed when this call returns, so a sink that needs it later has to copy it.
  if (st.options.sink) st.options.sink->beginFile(target.c_str(), path.below.encoding());
  handle = State::kOutputHandle;
  return dos::kOk;
}

int MemoryPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t& written) {
  State& st = *state_;
  written = 0;
  if (handle != State::kOutputHandle || !st.outputOpen) return dos::kWriteFault;
  // A sink that takes nothing more is a full disk: a short count.
  if (st.options.sink && count > 0 && !st.options.sink->write(buffer, count)) return dos::kOk;
  // Reached without a sink too, where the bytes are dropped but count as written. An empty write
  // also ends here, without the sink being asked.
  written = count;
  return dos::kOk;
}

void MemoryPlatform::setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) {
  State& st = *state_;
  if (handle != State::kOutputHandle || !st.outputOpen) return;
  st.outputDate = date;
  st.outputTime = time;
}

void MemoryPlatform::setModifiedTime(Handle handle, std::int64_t seconds) {
  State& st = *state_;
  // Passed on at once, unlike the packed date and time, so the sink hears of it before the file's
  // end.
  if (handle == State::kOutputHandle && st.outputOpen && st.options.sink) st.options.sink->modified(seconds);
}

void MemoryPlatform::setExecutable(Handle handle, std::uint16_t mode) {
  State& st = *state_;
  if (handle == State::kOutputHandle && st.outputOpen && st.options.sink) st.options.sink->mode(mode);
}

int MemoryPlatform::finishOutput(Handle handle, bool keep) {
  State& st = *state_;
  if (handle != State::kOutputHandle || !st.outputOpen) return dos::kGeneralFailure;
  // From here on the handle is spent, kept or not: a second finishOutput fails, and createOutput
  // may open the next file.
  st.outputOpen = false;
  if (st.options.sink) st.options.sink->end(keep, st.outputDate, st.outputTime);
  // A path written more than once is listed once. An output that is not kept leaves the list as it
  // was.
  if (keep && !contains(st.keptFiles, st.outputPath)) st.keptFiles.push_back(st.outputPath);
  return dos::kOk;
}

void MemoryPlatform::makeDirectory(const MemberPath& path) {
  State& st = *state_;
  const std::string dir = joined(path);
  // An empty path below means the destination itself. For "A\B\C" the loop makes "A" and "A\B",
  // and the call after it makes the whole path; a member's folder gets no such help and needs its
  // parent to be there.
  if (normalPath(path.below.text()).empty()) {
    // The destination, with every folder above it that is missing.
    for (std::size_t at = dir.find('\\'); at != std::string::npos; at = dir.find('\\', at + 1)) {
      st.makeOne(dir.substr(0, at));
    }
  }
  st.makeOne(dir);
  // The sink is told of `dir` alone, not of folders made above it, and is told again when the
  // directory was there before.
  if (st.options.sink && st.isDirectory(dir)) st.options.sink->folder(dir.c_str(), path.below.encoding());
}

// Only outputs finished with `keep` count: a directory or an output still open does not exist by
// this test.
bool MemoryPlatform::fileExists(const MemberPath& path) { return contains(state_->keptFiles, joined(path)); }

bool MemoryPlatform::isSystemDirectory(SystemPath path) { return state_->isDirectory(normalPath(path.text())); }

bool MemoryPlatform::systemFormOf(LogicPath path, char* buffer, std::size_t capacity) {
  const std::size_t length = std::strlen(path.text());
  // The NUL needs room as well, so a path of 5 bytes takes a capacity of 6. On false the buffer is
  // left untouched.
  if (length >= capacity) return false;
  std::memcpy(buffer, path.text(), length + 1);
  return true;
}

void MemoryPlatform::writeConsole(std::uint8_t byte) {
  State& st = *state_;
  // Once the limit is reached, further bytes are dropped: the start of the text is kept, not its
  // end.
  if (st.console.size() < st.options.consoleKept) st.console += static_cast<char>(byte);
}

std::uint32_t MemoryPlatform::largestFreeBlock() { return state_->memory.largestFree(); }

void* MemoryPlatform::allocate(std::uint32_t paragraphs) { return state_->memory.allocate(paragraphs); }

bool MemoryPlatform::ownFilePath(char* buffer, std::size_t capacity) {
  State& st = *state_;
  const std::string& name = st.options.fileName;
  if (name.size() >= capacity) return false;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

std::string utf8SlashPath(const char* path, NameEncoding encoding) {
  std::string text;
  for (const char* p = path; *p != '\0'; ++p) {
    const auto byte = static_cast<std::uint8_t>(*p);
    // Bytes below 0x80 are the same in both encodings. In code page 437, 0x82 is "é" and becomes
    // C3 A9; with any other encoding high bytes are copied as they are. Replacing '\' cannot split
    // a UTF-8 character, whose later bytes are all 0x80 or above.
    if (byte >= 0x80 && encoding == NameEncoding::Cp437) {
      std::uint8_t utf8[3];
      text.append(reinterpret_cast<const char*>(utf8), encodeCp437AsUtf8(byte, utf8));
    } else {
      text += byte == '\\' ? '/' : static_cast<char>(byte);
    }
  }
  return text;
}

}  // namespace sfx
