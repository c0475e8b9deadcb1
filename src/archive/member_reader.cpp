#include "archive/member_reader.h"

#include <cstring>

#include "control/console.h"

namespace sfx {

namespace {

// The largest file position; moves past it stop there.
constexpr std::uint32_t kLastPosition = 0xFFFFFFFFu;

HeaderResult resultOf(const MemberHeader& header) {
  return header.method == 0 ? HeaderResult::End : HeaderResult::Member;
}

constexpr std::uint32_t kNoMarker = kLastPosition;

// The bytes ahead of the scan for a header, read in pieces of a few
// kilobytes: the marker byte is searched through a piece in one pass, and a
// header found there is tested from the piece, read on where it runs past
// its end. The positions looked at are those of a scan one byte at a time.
class ScanWindow {
 public:
  ScanWindow(Platform& sys, Handle h, std::uint32_t from) : sys_(sys), h_(h), start_(from) {}

  // The position of the next marker byte (1Ah) from the one behind the last
  // found, or kNoMarker at the end of the file. Returns a read error, or 0.
  int nextMarker(std::uint32_t& marker) {
    for (;;) {
      // Junk made of markers has them a byte or two apart: the next few
      // bytes are looked at before memchr is called.
      const std::size_t near = held_ - next_ < kNear ? held_ : next_ + kNear;
      for (std::size_t k = next_; k < near; ++k) {
        if (bytes_[k] != kMemberMarker) continue;
        at_ = k;
        atHeld_ = true;
        next_ = k + 1;
        marker = start_ + static_cast<std::uint32_t>(at_);
        return dos::kOk;
      }
      next_ = near;
      if (next_ < held_) {
        const void* found = std::memchr(bytes_ + next_, kMemberMarker, held_ - next_);
        if (found != nullptr) {
          at_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes_);
          atHeld_ = true;
          next_ = at_ + 1;
          marker = start_ + static_cast<std::uint32_t>(at_);
          return dos::kOk;
        }
      }
      // Nothing more in the piece: read the next one. The header of the
      // marker found last is kept first when the piece holds all of it.
      if (atHeld_ && held_ - at_ >= kMemberHeaderBytes) std::memcpy(last_, bytes_ + at_, kMemberHeaderBytes);
      atHeld_ = false;
      start_ += static_cast<std::uint32_t>(held_);
      held_ = 0;
      next_ = 0;
      const int error = fill();
      if (error != dos::kOk) return error;
      if (held_ == 0) {
        marker = kNoMarker;
        return dos::kOk;
      }
    }
  }

  // The bytes of the header at the marker found last, where the piece holds
  // all 29 of them; else null.
  const std::uint8_t* wholeHeader() const {
    return held_ - at_ >= kMemberHeaderBytes ? bytes_ + at_ : nullptr;
  }

  // The 29 bytes that wholeHeader gave last, also once the piece that held
  // them has been read past.
  const std::uint8_t* lastWholeHeader() const { return atHeld_ ? bytes_ + at_ : last_; }

  // The header that begins at the marker found last: its bytes into `raw`
  // as far as the file holds them (the caller cleared it). Returns a read
  // error, or 0.
  int headerAt(std::uint8_t raw[kMemberHeaderBytes]) {
    if (held_ - at_ < kMemberHeaderBytes && !atEnd_) {
      // Keep the piece from the marker on, and read behind it.
      std::memmove(bytes_, bytes_ + at_, held_ - at_);
      start_ += static_cast<std::uint32_t>(at_);
      held_ -= at_;
      next_ -= at_;
      at_ = 0;
      const int error = fill();
      if (error != dos::kOk) return error;
    }
    const std::size_t n = held_ - at_ < kMemberHeaderBytes ? held_ - at_ : kMemberHeaderBytes;
    std::memcpy(raw, bytes_ + at_, n);
    return dos::kOk;
  }

 private:
  static constexpr std::size_t kPiece = 4096;
  static constexpr std::size_t kNear = 4;

  // Reads behind the bytes held, as far as the piece has room.
  int fill() {
    std::uint32_t got = 0;
    const int error = sys_.read(h_, bytes_ + held_, static_cast<std::uint32_t>(kPiece - held_), got);
    if (error != dos::kOk) return error;
    if (got == 0) atEnd_ = true;
    held_ += got;
    return dos::kOk;
  }

  Platform& sys_;
  Handle h_;
  std::uint32_t start_;  // the file position of bytes_[0]
  std::uint8_t bytes_[kPiece];
  std::size_t held_ = 0;  // bytes of the piece read
  std::size_t next_ = 0;  // where the search goes on
  std::size_t at_ = 0;    // the marker found last
  bool atEnd_ = false;    // a read returned nothing
  bool atHeld_ = false;   // at_ is a marker of this piece
  std::uint8_t last_[kMemberHeaderBytes] = {};  // its header, once the piece is gone
};

}  // namespace

void clearMemberHeader(std::uint8_t raw[kMemberHeaderBytes]) {
  raw[0] = 0;
  std::memset(raw + 1, 0xFF, kMemberHeaderBytes - 1);
}

bool headerBytesPass(const std::uint8_t raw[kMemberHeaderBytes]) {
  if (raw[1] > kHighestMethod) return false;
  if (raw[0] != kMemberMarker) return false;
  if (raw[1] == 0) return true;
  if (loadLe32(raw + 25) > kMaxUnpackedSize) return false;
  return loadLe32(raw + 15) <= kMaxPackedSize;
}

bool checkMemberHeader(const MemberHeader& header) {
  if (header.marker != kMemberMarker) return false;
  if (header.method > kHighestMethod) return false;
  if (header.method == 0) return true;
  if (header.packedSize > kMaxPackedSize) return false;
  if (header.unpackedSize > kMaxUnpackedSize) return false;
  return true;
}

std::uint32_t filePosition(RunState& run, Handle handle) {
  return run.sys.seek(handle, 0, SeekOrigin::FromCurrent);
}

std::uint32_t nextHeaderAt(std::uint32_t headerAt, std::uint32_t packedSize) {
  const std::uint64_t next = static_cast<std::uint64_t>(headerAt) + kMemberHeaderBytes + packedSize;
  return next > kLastPosition ? kLastPosition : static_cast<std::uint32_t>(next);
}

HeaderResult readMemberHeader(RunState& run) {
  Platform& sys = run.sys;
  const Handle h = run.memberHandle;
  const std::uint32_t start = filePosition(run, h);
  std::uint8_t raw[kMemberHeaderBytes];
  clearMemberHeader(raw);
  if (start == kLastPosition) {
    // A packedSize that reached past the largest position left the handle
    // there. Nothing lies behind it, and a scan from one past it would wrap
    // round to the start of the file: the archive ends here, as at the end
    // of the file.
    run.afterMarkerPosition = kLastPosition;
    run.header = decodeMemberHeader(raw);
    if (run.quietFlag != 1) printLine(run, "Warning!  Encountered bad archive header!");
    return HeaderResult::End;
  }
  run.afterMarkerPosition = start + 1;

  std::uint32_t got = 0;
  int error = sys.read(h, raw, kMemberHeaderBytes, got);
  run.header = decodeMemberHeader(raw);
  if (error != dos::kOk) {
    reportDosError(run, error);
    return HeaderResult::End;
  }
  if (checkMemberHeader(run.header)) return resultOf(run.header);

  // A damaged header: look for the next marker byte that begins a header
  // passing the test, starting one byte behind the damaged one's marker.
  if (run.quietFlag != 1) printLine(run, "Warning!  Encountered bad archive header!");
  sys.seek(h, run.afterMarkerPosition, SeekOrigin::FromStart);
  ScanWindow window{sys, h, run.afterMarkerPosition};
  // A candidate whose bytes the window holds whole is tested in place, and
  // run.header takes it only when it passes or when the scan ends behind it
  // (`behind`): the header left is the last one tested, as ever.
  bool behind = false;
  const auto settle = [&] {
    if (behind) run.header = decodeMemberHeader(window.lastWholeHeader());
  };
  for (;;) {
    std::uint32_t marker = 0;
    error = window.nextMarker(marker);
    if (error != dos::kOk) {
      settle();
      reportDosError(run, error);
      return HeaderResult::End;
    }
    if (marker == kNoMarker) {
      settle();
      return HeaderResult::End;
    }
    run.afterMarkerPosition = marker + 1;
    if (const std::uint8_t* whole = window.wholeHeader(); whole != nullptr && !headerBytesPass(whole)) {
      behind = true;
      continue;
    }
    behind = false;
    clearMemberHeader(raw);
    error = window.headerAt(raw);
    run.header = decodeMemberHeader(raw);
    if (error != dos::kOk) {
      reportDosError(run, error);
      return HeaderResult::End;
    }
    // A header may begin inside the bytes just tested: a failed one sends
    // the search on right behind its marker.
    if (!checkMemberHeader(run.header)) continue;
    sys.seek(h, marker + kMemberHeaderBytes, SeekOrigin::FromStart);
    if (run.quietFlag != 1) {
      printText(run, "Skipped ");
      printNumber(run, marker - start);
      printLine(run, " bytes.");
    }
    return resultOf(run.header);
  }
}

}  // namespace sfx
