// Method 10 encoder: the run-length stage, then the adaptive dictionary coder
// that mirrors the decoder's model step for step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Packs `size` bytes at `data` as one method-10 member stream, ending with
// the end code and padded with zero bits to a whole byte. Every code emitted
// names a literal or an entry whose string has been checked against the
// input, so the stream never relies on an undefined code. When `stats` is not
// null it receives the counts of the coder.
std::vector<std::uint8_t> encodeMethod10(const std::uint8_t* data, std::size_t size,
                                         Method10Stats* stats);
std::vector<std::uint8_t> encodeMethod10(const std::uint8_t* data, std::size_t size);

}  // namespace sfx::tool
