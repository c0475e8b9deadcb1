#include "archive/trailer_reader.h"

namespace sfx {

bool walkToTrailer(RunState& run) {
  run.trailerHandle = run.memberHandle;
  run.memberIndex = 1;
  return true;
}

bool showNotes(RunState& run) {
  ++run.memberIndex;
  return true;
}

}  // namespace sfx
