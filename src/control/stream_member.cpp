#include "control/stream_member.h"

#include "control/console.h"
#include "control/crc16.h"
#include "control/progress.h"

static_assert(sfx::kMemberOutputLimit == sfx::kMaxUnpackedSize,
              "a member's output is bounded by the most its header can state");

namespace sfx {

namespace {

void drawEmptyBar(RunState& run) {
  run.sys.writeConsole(' ');
  for (std::uint16_t i = 0; i < kProgressCells; ++i) run.sys.writeConsole(kEmptyCell);
  for (std::uint16_t i = 0; i < kProgressCells; ++i) run.sys.writeConsole(kBackspace);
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

int streamMember(RunState& run, const MethodDecoder* decoder, StreamReport* report) {
  StreamReport unasked;
  StreamReport& result = report ? *report : unasked;
  result = StreamReport{};
  const MemberHeader& header = run.header;
  drawEmptyBar(run);

  std::uint16_t drawnCells = 0;
  std::uint16_t crc = 0;
  std::uint32_t readSoFar = 0;
  std::uint32_t totalProduced = 0;
  std::uint8_t* const outputBlock = decoder ? run.outputBuffer : run.inputBuffer;
  if (decoder) decoder->begin(run.workArea);
  std::uint16_t pending = 0;
  // Output produced after the last packed byte was consumed.
  std::uint32_t producedAfterInput = 0;
  // Why the stream was stopped as damaged; Complete while it was not.
  StreamEnd stopped = StreamEnd::Complete;
  std::uint8_t finished = 0;

  while (finished != 1) {
    // Read a chunk.
    std::uint16_t inputPosition = 0;
    const std::uint32_t left = header.packedSize - readSoFar;
    const std::uint32_t want = left < run.inputSize ? left : run.inputSize;
    std::uint32_t got = 0;
    const int error = run.sys.read(run.memberHandle, run.inputBuffer, want, got);
    if (error != dos::kOk) {
      reportDosError(run, error);
      result = {StreamEnd::IoError, totalProduced};
      return 0;
    }
    std::uint16_t chunkLeft = static_cast<std::uint16_t>(got);
    readSoFar += got;
    const std::uint8_t lastInput = (got == 0 || readSoFar == header.packedSize) ? 1 : 0;

    // Offer the chunk until it is consumed or the member is complete.
    for (;;) {
      std::uint16_t consumed = chunkLeft;
      std::uint16_t produced = 0;
      std::uint16_t callPosition = 0;
      if (!decoder) {
        // A stored member's packed size may pass what a member can hold:
        // the chunk that would take it past is not written.
        if (consumed > kMemberOutputLimit - totalProduced) {
          stopped = StreamEnd::TooLong;
          finished = 1;
          break;
        }
        pending = consumed;
        produced = consumed;
        const int code = flushOutput(run, outputBlock, pending);
        if (code != dos::kOk) {
          reportDosError(run, code);
          result = {StreamEnd::IoError, totalProduced};
          return 0;
        }
        finished = lastInput;
      } else {
        std::uint16_t free = static_cast<std::uint16_t>(run.outputSize - pending);
        if (free <= kFlushThreshold) {
          const int code = flushOutput(run, outputBlock, pending);
          if (code != dos::kOk) {
            reportDosError(run, code);
            result = {StreamEnd::IoError, totalProduced};
            return 0;
          }
          free = run.outputSize;
        }
        produced = free < kLargestOffer ? free : kLargestOffer;
        callPosition = pending;
        finished = decoder->step(run.inputBuffer + inputPosition, &consumed,
                                 outputBlock + pending, &produced, run.workArea, lastInput);
        pending = static_cast<std::uint16_t>(pending + produced);
        inputPosition = static_cast<std::uint16_t>(inputPosition + consumed);

        // A damaged stream must neither stall nor make output without end.
        // With at least 501 bytes of room, a call that consumes nothing and
        // writes nothing would be offered the same again for ever (and it is
        // how a decoder gives a stream up); once the input is used up, no
        // string or item is longer than a few kilobytes; and no member holds
        // more than kMemberOutputLimit bytes, whatever its header says. Each
        // ends the member as damaged, its last bytes not written.
        if (finished != 1) {
          if (lastInput == 1 && consumed == chunkLeft) producedAfterInput += produced;
          if (consumed == 0 && produced == 0) {
            stopped = StreamEnd::GivenUp;
          } else if (producedAfterInput > kOutputAfterInputLimit) {
            stopped = StreamEnd::RunsOn;
          }
        }
        if (produced > kMemberOutputLimit - totalProduced) stopped = StreamEnd::TooLong;
        if (stopped != StreamEnd::Complete) finished = 1;
      }
      crc = crc16Update(crc, produced, outputBlock + callPosition);
      totalProduced += produced;
      drawProgress(run, totalProduced, header.unpackedSize, kProgressCells, drawnCells);
      if (finished == 1) break;
      chunkLeft = static_cast<std::uint16_t>(chunkLeft - consumed);
      if (chunkLeft == 0) break;
    }
  }

  for (std::uint16_t i = 0; i < drawnCells; ++i) run.sys.writeConsole(kBackspace);
  result.produced = totalProduced;
  if (stopped == StreamEnd::Complete && crc == header.crc) {
    const int code = flushOutput(run, outputBlock, pending);
    if (code != dos::kOk) {
      reportDosError(run, code);
      result.end = StreamEnd::IoError;
      return 0;
    }
    return 1;
  }
  printLine(run, "CRC mismatch, file damaged.");
  run.exitCode.raise(ExitCode::kDamaged);
  result.end = stopped == StreamEnd::Complete ? StreamEnd::CrcMismatch : stopped;
  return 0;
}

}  // namespace sfx
