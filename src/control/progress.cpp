/*
 * Turns a done and total count into bar cells and writes just those gained since the last call,
 * which the caller carries in drawnCells.
 */
#include "control/progress.h"

#include <cstring>

namespace sfx {

std::uint16_t progressCells(std::uint32_t done, std::uint32_t total, std::uint16_t cells) {
  // Halving both roughly keeps their ratio and lets done * cells fit 32 bits: 100000 of 200000
  // becomes 25000 of 50000, and 50 cells give 25.
  while ((done >> 16) != 0 || (total >> 16) != 0) {
    done >>= 1;
    total >>= 1;
  }
  // A zero total, given or shifted away, counts as full and is never divided by.
  if (total == 0) return cells;
  const std::uint32_t reached = done * cells / total;
  return reached > cells ? cells : static_cast<std::uint16_t>(reached);
}

void writeCells(RunState& run, std::uint8_t byte, std::uint16_t count) {
  std::uint8_t piece[kProgressCells];
  std::memset(piece, byte, sizeof piece);
  // A run longer than the local array goes out in several writes.
  while (count > 0) {
    const std::uint16_t n = count < kProgressCells ? count : kProgressCells;
    run.sys.writeConsoleBytes(piece, n);
    count = static_cast<std::uint16_t>(count - n);
  }
}

void drawProgress(RunState& run, std::uint32_t done, std::uint32_t total, std::uint16_t cells,
                  std::uint16_t& drawnCells) {
  const std::uint16_t reached = progressCells(done, total, cells);
  const std::uint16_t before = drawnCells;
  drawnCells = reached;
  if (reached <= before) return;
  writeCells(run, kFullCell, static_cast<std::uint16_t>(reached - before));
  // A bar drawn in full is followed at once by the rest of its line.
  if (reached < cells) {
    run.sys.flushConsole();
  } else {
    run.sys.flushConsoleSoon();
  }
}

}  // namespace sfx
