/*
 * Decides from the kind of entry at a path whether the output may go there: returning means yes, a
 * refusal is a UsageError with the reason.
 */
#include "tool/create/output_path.h"

#include "platform/host_files.h"
#include "tool/errors.h"

namespace sfx::tool {

void checkOutputPath(const std::string& out) {
  switch (entryKind(out)) {
    case PathKind::Missing:
    case PathKind::Regular:
      return;
    case PathKind::Directory:
      throw UsageError("cannot write " + out + ": it is a folder");
    case PathKind::Other:
      throw UsageError("cannot write " + out + ": it exists and is not a regular file (a link, a device or a FIFO)");
  }
}

}  // namespace sfx::tool
