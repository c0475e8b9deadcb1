// The paths on the sender's disk that the records of ours give the members,
// read ahead of the run that lists or extracts. The run takes a member's
// records of ours once its notes have been shown, but a listing tells a
// member, and a selection judges it, before its notes: this reads them
// sooner, by a run of its own over the same file with the engine's own
// readers, which walks to the trailer once and then takes the records
// member by member, as the run does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "control/run_state.h"
#include "tool/inspect/discarding_platform.h"
#include "tool/inspect/locate.h"

namespace sfx::tool {

class RecordsAhead {
 public:
  // Reads nothing until asked. `sys` is the platform of the file's run; the
  // reading run's console goes there, and nothing is written.
  RecordsAhead(Platform& sys, const std::string& file, const LocatedArchive& where);
  ~RecordsAhead();
  RecordsAhead(const RecordsAhead&) = delete;
  RecordsAhead& operator=(const RecordsAhead&) = delete;

  // The path (UTF-8, '/' between folders) of member `index`, its number as
  // the run counts it (run.memberIndex while its notes are shown), or ""
  // for none. Asked in ascending order, as the run meets its members; a
  // number below one asked before (the numbers go round after FFFFh) gives
  // "", as the run itself passes those records over. `run` is the run
  // that asks: once its own reading of the records of ours has found no
  // more, nothing is read. A file that cannot be opened or read again gives
  // "" from then on, and failed() tells it.
  std::string longPath(const RunState& run, std::uint16_t index);

  // True when a read of the file failed: the caller tells it as a read
  // error once its run is over.
  bool failed() const { return failed_; }

 private:
  bool start();

  DiscardingPlatform discarding_;
  std::unique_ptr<RunState> run_;
  std::string file_;
  LocatedArchive where_;
  std::uint8_t noteBuffer_[512] = {};
  bool started_ = false;
  bool usable_ = false;
  bool failed_ = false;
  std::uint32_t asked_ = 0;  // the last number asked for, 0 for none
  std::string path_;         // its answer
};

}  // namespace sfx::tool
