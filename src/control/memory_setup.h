// Memory for the run: the work area and the two buffers, taken once before
// the first file is opened and kept to the end.
#pragma once

#include <cstdint>

#include "control/run_state.h"

namespace sfx {

struct Buffer {
  std::uint8_t* block;
  std::uint16_t size;  // bytes; 0 when the buffer could not be had
};

// A buffer from the largest free block divided by `divisor` (2 for the input
// buffer, 1 for the output buffer): that share less 375 paragraphs, rounded
// down to 32 paragraphs, at most 4064. Its size is a multiple of 512 from
// 1024 to 65024 bytes. Too little memory is reported and gives size 0.
Buffer allocateBuffer(RunState& run, std::uint32_t divisor);

// Allocates the work area, then the input and output buffers. Returns false
// after reporting short memory.
bool setUpMemory(RunState& run);

}  // namespace sfx
