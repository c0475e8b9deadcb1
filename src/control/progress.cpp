#include "control/progress.h"

namespace sfx {

std::uint16_t progressCells(std::uint32_t done, std::uint32_t total, std::uint16_t cells) {
  while ((done >> 16) != 0 || (total >> 16) != 0) {
    done >>= 1;
    total >>= 1;
  }
  if (total == 0) return cells;
  const std::uint32_t reached = done * cells / total;
  return reached > cells ? cells : static_cast<std::uint16_t>(reached);
}

void drawProgress(RunState& run, std::uint32_t done, std::uint32_t total, std::uint16_t cells,
                  std::uint16_t& drawnCells) {
  const std::uint16_t reached = progressCells(done, total, cells);
  const std::uint16_t before = drawnCells;
  drawnCells = reached;
  if (reached <= before) return;
  for (std::uint16_t i = before; i < reached; ++i) run.sys.writeConsole(kFullCell);
  // A bar drawn in full is followed at once by the rest of its line.
  if (reached < cells) {
    run.sys.flushConsole();
  } else {
    run.sys.flushConsoleSoon();
  }
}

}  // namespace sfx
