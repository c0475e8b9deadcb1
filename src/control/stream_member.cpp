#include "control/stream_member.h"

#include <cstring>

#include "archive/sha256.h"
#include "control/console.h"
#include "control/crc16.h"
#include "control/crc16_folding.h"
#include "control/progress.h"

static_assert(sfx::kMemberOutputLimit == sfx::kMaxUnpackedSize,
              "a member's output is bounded by the most its header can state");

namespace sfx {

namespace {

// A space, the empty cells, and as many backspaces back to the first.
struct EmptyBar {
  std::uint8_t bytes[1 + 2 * kProgressCells];
  constexpr EmptyBar() : bytes() {
    bytes[0] = ' ';
    for (std::uint16_t i = 0; i < kProgressCells; ++i) {
      bytes[1 + i] = kEmptyCell;
      bytes[1 + kProgressCells + i] = kBackspace;
    }
  }
};
constexpr EmptyBar kEmptyBar;

void drawEmptyBar(RunState& run) { run.sys.writeConsoleBytes(kEmptyBar.bytes, sizeof kEmptyBar.bytes); }

// What both paths keep while a member streams: the CRC-16 and the count of
// the bytes produced so far, and the cells of the bar they reach.
// With a digest in the member's record, the SHA-256 of those bytes too.
struct Produced {
  std::uint16_t crc = 0;
  std::uint32_t bytes = 0;
  std::uint16_t drawnCells = 0;
  bool digested = false;
  Sha256 sha;
  // Held whole in memory: no bar, nothing written, nothing said. `spilled`
  // once it could not be: more output than the buffer holds, or a failed
  // read.
  bool holding = false;
  bool spilled = false;
};

// Takes the `count` bytes just produced at `at` into the CRC, the count and
// the bar. Called once a chunk or a decoder call, it is kept out of line:
// both paths share the one copy of the CRC loop in the image.
[[gnu::noinline]] void takeIn(RunState& run, Produced& p, const std::uint8_t* at, std::uint16_t count) {
  p.crc = crc16UpdateIn(run.crcForm, run.crcSlices, p.crc, count, at);
  if (p.digested) sha256Update(p.sha, at, count);
  p.bytes += count;
  if (p.holding) return;
  // The bar of a file in pieces runs over the whole file.
  std::uint64_t done = p.bytes;
  std::uint64_t total = run.header.unpackedSize;
  if (run.joined.lastPiece != 0) done += run.joined.written, total = run.joined.size;
  if (done > total) done = total;
  while ((total >> 32) != 0) done >>= 1, total >>= 1;
  drawProgress(run, static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total), kProgressCells,
               p.drawnCells);
}

// The packed data read so far, in chunks of at most inputSize bytes.
struct PackedInput {
  std::uint32_t read = 0;  // packed bytes read
  std::uint16_t got = 0;   // bytes of the chunk read last, at inputBuffer
  std::uint8_t last = 0;   // 1: no packed bytes follow it (all read, or the file ended)
};

// Reads the next chunk into inputBuffer. Returns 0 or the read error, not
// yet reported.
inline int readChunk(RunState& run, PackedInput& in) {
  const std::uint32_t left = run.header.packedSize - in.read;
  const std::uint32_t want = left < run.inputSize ? left : run.inputSize;
  std::uint32_t got = 0;
  const int error = run.sys.read(run.memberHandle, run.inputBuffer, want, got);
  if (error != dos::kOk) return error;
  in.got = static_cast<std::uint16_t>(got);
  in.read += got;
  in.last = (got == 0 || in.read == run.header.packedSize) ? 1 : 0;
  return dos::kOk;
}

StreamEnd ioError(RunState& run, int error) {
  reportDosError(run, error);
  return StreamEnd::IoError;
}

// A read error, or output that needs writing: reported, or, for a member
// held whole, its hold given up without a word.
StreamEnd failOrSpill(RunState& run, Produced& p, int error) {
  if (!p.holding) return ioError(run, error);
  p.spilled = true;
  return StreamEnd::IoError;
}

// Method 2: each chunk is written as it is read. Complete once the packed
// data is used up, the CRC still to be checked; TooLong before the chunk that
// would take the output past what a member holds, which is not written (a
// stored member's packed size may state more than that); IoError, reported.
StreamEnd copyStored(RunState& run, Produced& p) {
  PackedInput in;
  for (;;) {
    int error = readChunk(run, in);
    if (error != dos::kOk) return ioError(run, error);
    if (in.got > kMemberOutputLimit - p.bytes) return StreamEnd::TooLong;
    std::uint16_t pending = in.got;
    error = flushOutput(run, run.inputBuffer, pending);
    if (error != dos::kOk) return ioError(run, error);
    takeIn(run, p, run.inputBuffer, in.got);
    if (in.last == 1) return StreamEnd::Complete;
  }
}

// Methods 10 and 11: each chunk is offered to `decoder` until it is
// consumed, the output gathered in outputBuffer and written whenever no more
// than kFlushThreshold bytes of it are free. Complete once the decoder has
// finished the member, with its last `pending` bytes not yet written and the
// CRC still to be checked; otherwise why the stream was stopped, or IoError,
// reported. Out of line: streamMember and holdWhole share its one copy in
// the image.
[[gnu::noinline]] StreamEnd decodePacked(RunState& run, const MethodDecoder& decoder, Produced& p,
                                         std::uint16_t& pending, PackedInput& in) {
  std::uint8_t* const out = run.outputBuffer;
  decoder.begin(run.workArea);
  // Output produced after the last packed byte was consumed.
  std::uint32_t producedAfterInput = 0;
  for (;;) {
    int error = readChunk(run, in);
    if (error != dos::kOk) return failOrSpill(run, p, error);
    std::uint16_t chunkLeft = in.got;
    std::uint16_t inputPosition = 0;
    // Offer the chunk until it is consumed or the member is complete.
    for (;;) {
      std::uint16_t free = static_cast<std::uint16_t>(run.outputSize - pending);
      if (free <= kFlushThreshold) {
        if (p.holding) return failOrSpill(run, p, dos::kOk);
        error = flushOutput(run, out, pending);
        if (error != dos::kOk) return ioError(run, error);
        free = run.outputSize;
      }
      std::uint16_t consumed = chunkLeft;
      std::uint16_t produced = free < kLargestOffer ? free : kLargestOffer;
      const std::uint16_t callPosition = pending;
      const std::uint8_t finished =
          decoder.step(run.inputBuffer + inputPosition, &consumed, out + pending, &produced, run.workArea, in.last);
      pending = static_cast<std::uint16_t>(pending + produced);
      inputPosition = static_cast<std::uint16_t>(inputPosition + consumed);

      // A damaged stream must neither stall nor make output without end.
      // With at least 501 bytes of room, a call that consumes nothing and
      // writes nothing would be offered the same again for ever (and it is
      // how a decoder gives a stream up); once the input is used up, no
      // string or item is longer than a few kilobytes; and no member holds
      // more than kMemberOutputLimit bytes, whatever its header says. Each
      // ends the member as damaged, its last bytes not written.
      StreamEnd stopped = StreamEnd::Complete;
      if (finished != 1) {
        if (in.last == 1 && consumed == chunkLeft) producedAfterInput += produced;
        if (consumed == 0 && produced == 0) {
          stopped = StreamEnd::GivenUp;
        } else if (producedAfterInput > kOutputAfterInputLimit) {
          stopped = StreamEnd::RunsOn;
        }
      }
      if (produced > kMemberOutputLimit - p.bytes) stopped = StreamEnd::TooLong;
      takeIn(run, p, out + callPosition, produced);
      if (finished == 1 || stopped != StreamEnd::Complete) return stopped;
      chunkLeft = static_cast<std::uint16_t>(chunkLeft - consumed);
      if (chunkLeft == 0) break;
    }
  }
}

}  // namespace

int flushOutput(RunState& run, const std::uint8_t* block, std::uint16_t& pending) {
  std::uint32_t written = 0;
  const int error = run.sys.write(run.outputHandle, block, pending, written);
  if (error != dos::kOk) {
    pending = 0;
    return error;
  }
  if (written < pending) return dos::kWriteFault;
  pending = 0;
  return dos::kOk;
}

namespace {

void startProduced(RunState& run, Produced& p) {
  p.digested = run.memberRecords.hasDigest == 1;
  if (p.digested) sha256Init(p.sha, run.digestForm);
}

// How a stream that ran to its end turned out: Complete only when its
// CRC, and the digest of its record where there is one, match. Out of
// line, for one copy in the image.
[[gnu::noinline]] StreamEnd verdictOf(RunState& run, Produced& p, StreamEnd end) {
  if (end == StreamEnd::Complete && p.crc != run.header.crc) return StreamEnd::CrcMismatch;
  // A CRC-16 is easily made to match: the digest of the record decides too.
  if (end == StreamEnd::Complete && p.digested) {
    std::uint8_t digest[kSha256Bytes];
    sha256Final(p.sha, digest);
    if (std::memcmp(digest, run.memberRecords.digest, kSha256Bytes) != 0) return StreamEnd::DigestMismatch;
  }
  return end;
}

void backOverBar(RunState& run, std::uint16_t cells) {
  writeCells(run, kBackspace, cells);
}

}  // namespace

bool mayHoldWhole(const RunState& run, const MethodDecoder* decoder) {
  if (decoder == nullptr) return run.header.packedSize <= run.inputSize;
  return run.header.unpackedSize < static_cast<std::uint32_t>(run.outputSize - kFlushThreshold);
}

// Holding a member whole runs once a member, not once a chunk: these are
// built for size (cold), the decoding they call for speed.
[[gnu::cold]] HeldMember holdWhole(RunState& run, const MethodDecoder* decoder) {
  Produced p;
  p.holding = true;
  startProduced(run, p);
  PackedInput in;
  StreamEnd end = StreamEnd::Complete;
  std::uint16_t pending = 0;
  const std::uint8_t* bytes = run.outputBuffer;
  if (decoder != nullptr) {
    end = decodePacked(run, *decoder, p, pending, in);
  } else {
    // A read returns fewer bytes than asked only at the end of the file:
    // one read takes the whole of a stored member that fits.
    const int error = readChunk(run, in);
    if (error != dos::kOk) {
      end = failOrSpill(run, p, error);
    } else {
      takeIn(run, p, run.inputBuffer, in.got);
      bytes = run.inputBuffer;
    }
  }
  HeldMember held;
  held.packedRead = in.read;
  held.held = !p.spilled && verdictOf(run, p, end) == StreamEnd::Complete;
  held.stored = decoder == nullptr;
  held.bytes = bytes;
  held.count = p.bytes;
  return held;
}

[[gnu::cold]] void releaseHeld(RunState& run, HeldMember& held) {
  run.sys.seek(run.memberHandle, -static_cast<std::int64_t>(held.packedRead), SeekOrigin::FromCurrent);
  held.held = false;
  held.packedRead = 0;
}

[[gnu::cold]] StreamReport showHeld(RunState& run, const HeldMember& held, bool writeFailed) {
  drawEmptyBar(run);
  if (writeFailed && held.stored) return {StreamEnd::IoError, 0};
  std::uint16_t drawnCells = 0;
  drawProgress(run, held.count, run.header.unpackedSize, kProgressCells, drawnCells);
  backOverBar(run, drawnCells);
  return {writeFailed ? StreamEnd::IoError : StreamEnd::Complete, held.count};
}

StreamReport streamMember(RunState& run, const MethodDecoder* decoder) {
  // A file in pieces has one bar, drawn empty at its first piece.
  JoinedFile& joined = run.joined;
  const bool joining = joined.lastPiece != 0;
  const std::uint16_t number = run.memberNumber();
  if (!joining || number == joined.lastPiece - joined.pieces + 1) drawEmptyBar(run);
  Produced p;
  p.drawnCells = joining ? joined.drawnCells : 0;
  startProduced(run, p);
  // A stored member's bytes are written as they are read: none are left.
  std::uint16_t pending = 0;
  PackedInput in;
  const StreamEnd end = decoder ? decodePacked(run, *decoder, p, pending, in) : copyStored(run, p);
  // An I/O error is reported where the cursor stands in the bar.
  if (end == StreamEnd::IoError) return {end, p.bytes};

  const StreamEnd verdict = verdictOf(run, p, end);
  // The bar of a file in pieces goes on with the next piece.
  joined.drawnCells = p.drawnCells;
  if (verdict != StreamEnd::Complete || !joining || number == joined.lastPiece) backOverBar(run, p.drawnCells);
  if (verdict == StreamEnd::Complete) {
    const int error = flushOutput(run, run.outputBuffer, pending);
    if (error != dos::kOk) return {ioError(run, error), p.bytes};
    return {StreamEnd::Complete, p.bytes};
  }
  printLine(run, "CRC mismatch, file damaged.");
  run.exitCode.raise(ExitCode::kDamaged);
  return {verdict, p.bytes};
}

}  // namespace sfx
