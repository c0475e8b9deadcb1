// Method 10 encoder: the run-length stage, then the adaptive dictionary coder
// that mirrors the decoder's model step for step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tool/encoders/encode_progress.h"

namespace sfx::tool {

// What the dictionary coder did while packing one stream; for tests and for
// judging the packing.
struct Method10Stats {
  std::size_t codes = 0;            // codes emitted, the end code not counted
  std::size_t literalCodes = 0;     // of them literals
  std::size_t sharedCodes = 0;      // of them emitted in the shared layout
  std::size_t layoutSwitches = 0;   // changes of layout, either way
  std::size_t replacements = 0;     // entries made by overwriting an old one
  unsigned widestCode = 0;          // the widest codeWidth reached
};

// The run-length stage alone: a byte 90h becomes 90h 00h; a run of four or
// more equal bytes b (b not 90h) becomes b 90h n with n up to 255, continued
// with further 90h m pairs (each adding m - 1 copies) past 255.
std::vector<std::uint8_t> runLengthStage(const std::uint8_t* data, std::size_t size);
// The same into `out`, which is emptied first.
void runLengthStage(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

// Packs `size` bytes at `data` as one method-10 member stream, ending with
// the end code and padded with zero bits to a whole byte. The run-length
// stage is made as the coder reads it: beside the data and the output the
// coder holds some kilobytes of staged bytes and its tables. Every code emitted
// names a literal or an entry whose string has been checked against the
// input, so the stream never relies on an undefined code. When `stats` is not
// null it receives the counts of the coder.
std::vector<std::uint8_t> encodeMethod10(const std::uint8_t* data, std::size_t size,
                                         Method10Stats* stats);
std::vector<std::uint8_t> encodeMethod10(const std::uint8_t* data, std::size_t size);

// The dictionary coder alone over `staged`, bytes as the run-length stage
// would give them: for tests and benchmarks of streams that stage never
// makes (such as run markers with a count of 1).
std::vector<std::uint8_t> encodeMethod10Staged(const std::uint8_t* staged, std::size_t size);

// The same packing for member after member, keeping the coder's tables: a
// member clears only what it used. One encoder serves one thread at a time.
class Method10Encoder {
 public:
  Method10Encoder();
  ~Method10Encoder();
  Method10Encoder(const Method10Encoder&) = delete;
  Method10Encoder& operator=(const Method10Encoder&) = delete;

  // Packs into `out` the stream that encodeMethod10 gives, and returns true;
  // or, as soon as the stream is known to be longer than `limit` bytes,
  // stops and returns false (`out` then holds a part of it). `stats` as for
  // encodeMethod10, for the part packed. `progress` is moved through as the
  // data is read; it is through when encode returns.
  bool encode(const std::uint8_t* data, std::size_t size, std::size_t limit, std::vector<std::uint8_t>& out,
              Method10Stats* stats = nullptr, const ProgressSpan& progress = {});

 private:
  struct Coder;
  std::unique_ptr<Coder> coder_;
};

}  // namespace sfx::tool
