// The ten-cell progress bar of a member.
#pragma once

#include <cstdint>

#include "control/run_state.h"

namespace sfx {

inline constexpr std::uint16_t kProgressCells = 10;
inline constexpr std::uint8_t kEmptyCell = 0xB0;  // light shade
inline constexpr std::uint8_t kFullCell = 0xDB;   // full block
inline constexpr std::uint8_t kBackspace = 0x08;

// The cells that `done` of `total` bytes reach, worked out on 16-bit values:
// both are halved until they fit. A total of 0 reaches every cell, and more
// than the total reaches no more than every cell.
std::uint16_t progressCells(std::uint32_t done, std::uint32_t total, std::uint16_t cells);

// Writes `byte` to the console `count` times, in as few calls as its
// pieces take.
void writeCells(RunState& run, std::uint8_t byte, std::uint16_t count);

// Brings the bar up to `done` of `total`: draws the cells newly reached and
// updates `drawnCells`. Flushes the console when the bar moves, so that a
// large member's bar is seen to move.
void drawProgress(RunState& run, std::uint32_t done, std::uint32_t total, std::uint16_t cells,
                  std::uint16_t& drawnCells);

}  // namespace sfx
