#include "tool/cli/self_name.h"

#include "archive/layout.h"
#include "tool/errors.h"
#include "platform/host_files.h"
#include "tool/create/names.h"

namespace sfx::tool {

std::string selfNameFor(const std::string& given, bool wasGiven, const std::string& out) {
  if (wasGiven) {
    if (given.empty() || given.size() > kNameBytes - 1) {
      throw UsageError("--name " + given + ": the name must be 1 to 12 characters");
    }
    return given;
  }
  // A file written to standard output has no name of its own yet.
  const std::string name = out == kStandardOutput ? std::string(kStandardOutputSelfName) : upperCased(baseName(out));
  if (name.empty() || name.size() > kNameBytes - 1) {
    throw UsageError("the file name of " + out +
                     " is longer than the 12 characters the self-extractor keeps; give one with --name NAME.EXE");
  }
  return name;
}

}  // namespace sfx::tool
