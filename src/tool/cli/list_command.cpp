// sfxtool list FILE [--json]
#include <iostream>

#include "platform/host_platform.h"
#include "tool/errors.h"
#include "tool/cli/inspect_args.h"
#include "tool/inspect/catalog.h"
#include "tool/cli/list_command.h"
#include "tool/inspect/listing.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/text.h"

namespace sfx::tool {

namespace {

std::string describe(const LocatedArchive& where, const std::string& file) {
  std::string what;
  switch (where.kind) {
    case ArchiveKind::SelfExtractor:
      what = "self-extracting file " + displayText(where.selfName);
      break;
    case ArchiveKind::DosExecutable:
      what = "MS-DOS executable, image of " + std::to_string(where.statedOffset) + " bytes";
      break;
    case ArchiveKind::Bare:
      what = "bare archive";
      break;
  }
  return file + ": " + what + ", archive at offset " + std::to_string(where.payloadOffset) + "\n\n";
}

}  // namespace

int runList(const CommandLine& line) {
  const InspectArgs parsed = inspectArgsFrom(line, "list");
  HostOptions options;
  // The program's console is not shown: the warnings below tell what it
  // would have told of damage.
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  HostPlatform platform(options);
  const LocatedArchive where = locateArchive(platform, parsed.file);

  const Catalog catalog = readCatalog(platform, parsed.file, where);
  if (!locateWarning(where).empty()) std::cerr << "sfxtool: warning: " << locateWarning(where) << "\n";
  for (const std::string& line : catalogWarnings(catalog)) std::cerr << "sfxtool: warning: " << line << "\n";

  if (parsed.json) {
    std::cout << renderJson(catalog, where, parsed.file);
  } else {
    std::cout << describe(where, parsed.file) << renderTable(catalog);
  }
  std::cout.flush();
  if (!std::cout) throw IoError("cannot write the listing");
  return 0;
}

}  // namespace sfx::tool
