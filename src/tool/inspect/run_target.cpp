/*
 * Fills a RunState's fixed-size path fields from strings, throwing UsageError for a path that does
 * not fit.
 */
#include "tool/inspect/run_target.h"

#include <cstring>

#include "tool/errors.h"

namespace sfx::tool {

void pointRunAt(RunState& run, const std::string& file, const LocatedArchive& where) {
  // Equal length is refused too, as the closing NUL needs a byte; a NUL inside would cut the path
  // short.
  if (file.size() >= sizeof run.ownPath || file.find('\0') != std::string::npos) {
    throw UsageError("the path " + file + " is too long");
  }
  std::memcpy(run.ownPath, file.c_str(), file.size() + 1);
  run.payloadOffset = where.payloadOffset;
  std::strncpy(run.selfName, where.selfName.c_str(), sizeof run.selfName - 1);
}

std::string destinationFor(const std::string& dir) {
  if (dir.empty()) return "";
  std::string word = dir;
  const char last = word.back();
  // "out" becomes "out\", while "C:" and "out/" stay as they are.
  if (last != '\\' && last != '/' && last != ':') word += '\\';
  if (word.size() >= kPathCapacity || word.find('\0') != std::string::npos) {
    throw UsageError("the folder name " + dir + " is too long");
  }
  return word;
}

// destinationFor throws before either field is written; systemDestination takes the folder without
// the added backslash.
void pointOutputAt(RunState& run, const std::string& dir) {
  const std::string word = destinationFor(dir);
  std::memcpy(run.destination, word.c_str(), word.size() + 1);
  std::memcpy(run.systemDestination, dir.c_str(), dir.size() + 1);
}

}  // namespace sfx::tool
