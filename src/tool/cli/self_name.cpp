#include "tool/cli/self_name.h"

#include <iostream>
#include <optional>

#include "archive/layout.h"
#include "tool/errors.h"
#include "platform/host_files.h"
#include "tool/create/dos_names.h"
#include "tool/text/cp437_text.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

std::string selfNameFor(const std::string& given, bool wasGiven, const std::string& out) {
  if (wasGiven) {
    if (given.empty() || given.size() > kNameBytes - 1) {
      throw UsageError("--name " + given + ": the name must be 1 to 12 characters");
    }
    return given;
  }
  // A file written to standard output has no name of its own yet.
  if (out == kStandardOutput) return kStandardOutputSelfName;
  const std::string file = baseName(out);
  if (const std::optional<std::string> stored = storedNameFor(file)) return *stored;
  // Not an 8.3 name: a short one made as for members ("USR-SH~1.EXE"),
  // said once so that it is no surprise.
  const std::string name = utf8FromCp437(numberedName(shortNameBasis(file), 1));
  std::cerr << "sfxtool: the file knows itself as " << shownName(name) << ", a short name made from "
            << shownName(file) << "; give another with --name NAME.EXE\n";
  return numberedName(shortNameBasis(file), 1);
}

}  // namespace sfx::tool
