// The stored folder a member ends up with, found while the run is still
// handling the member's notes: a stored path record may follow a note.
#pragma once

#include <memory>
#include <string>

#include "control/run_state.h"

namespace sfx::tool {

// Finds the stored path that a member ends up with, for a member whose
// note the run is about to show: the records behind that note are read on,
// through a handle of its own, by the trailer reader itself, with the notes
// passed over unread.
class PathAhead {
 public:
  PathAhead() = default;
  PathAhead(const PathAhead&) = delete;
  PathAhead& operator=(const PathAhead&) = delete;
  ~PathAhead();

  // `run` stands at the data of the note that the run is about to show.
  // With `hasPath` already true, storedPath holds the path read so far.
  // Returns false when the file cannot be opened again.
  bool find(const RunState& run, bool& hasPath, std::string& storedPath);

 private:
  // Sees whether a stored path record was read.
  class PathSeen final : public RunObserver {
   public:
    void memberStarting(const RunState&) override {}
    void memberDone(const RunState&, MemberOutcome) override {}
    void storedPathRead(const RunState&) override { seen = true; }
    bool seen = false;
  };

  std::unique_ptr<RunState> scratch_;
  PathSeen seen_;
};

}  // namespace sfx::tool
