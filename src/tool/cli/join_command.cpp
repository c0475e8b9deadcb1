// sfxtool join ARCHIVE OUT [--name NAME.EXE] [--stub FILE]
#include <string>
#include <vector>

#include "tool/cli/create_args.h"
#include "tool/cli/join_command.h"
#include "tool/cli/self_name.h"
#include "tool/errors.h"
#include "platform/host_files.h"
#include "tool/create/stub_image.h"

namespace sfx::tool {

int runJoin(const std::vector<std::string>& args, const StubImages& embedded) {
  const ParsedArgs parsed = parseArgs(args, OptionSet{true, true, false, false, true});
  if (parsed.operands.size() != 2) throw UsageError("join needs ARCHIVE and OUT (see sfxtool --help)");
  const std::string& archivePath = parsed.operands[0];
  const std::string& out = parsed.operands[1];
  const std::string name = selfNameFor(parsed, out);
  if (pathKind(archivePath) != PathKind::Regular) throw UsageError("cannot find the archive " + archivePath);
  const std::vector<std::uint8_t> archive = readWholeFile(archivePath);
  // Even an archive with no members holds its end marker.
  if (archive.empty()) throw UsageError(archivePath + " is empty, not an archive");
  std::vector<std::uint8_t> image = chosenStubImage(parsed, embedded);
  writeFileAtomically(out, joinStub(std::move(image), archive, name), true);
  return 0;
}

}  // namespace sfx::tool
