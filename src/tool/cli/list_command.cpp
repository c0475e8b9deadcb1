// sfxtool list FILE [--json]
#include <iostream>
#include <memory>

#include "platform/host_platform.h"
#include "tool/errors.h"
#include "tool/cli/inspect_options.h"
#include "tool/inspect/catalog.h"
#include "tool/inspect/input_file.h"
#include "tool/cli/list_command.h"
#include "tool/inspect/listing.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/selection.h"
#include "tool/inspect/text.h"
#include "tool/text/shown_text.h"
#include "tool/inspect/trust_facts.h"

namespace sfx::tool {

namespace {

// The heading of the table listing. It ends in two newlines, the second making a blank line ahead
// of the table; runList counts on that ending when it inserts the trust lines.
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
  return shownName(file) + ": " + what + ", archive at offset " + std::to_string(where.payloadOffset) + "\n\n";
}

}  // namespace

// Locates the archive, gathers the trust facts, prints the heading unless JSON is asked for, and
// then lets walkCatalog feed the writer. Warnings go to standard error, so that JSON on standard
// output stays parseable.
int runList(const CommandLine& line) {
  const InspectArgs parsed = inspectArgsFrom(line, "list");
  HostOptions options;
  // The program's console is not shown: the warnings below tell what it
  // would have told of damage.
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  HostPlatform host(options);
  InputFile platform(host, parsed.file);
  const LocatedArchive where = platform.locate();

  if (!locateWarning(where).empty()) std::cerr << "sfxtool: warning: " << locateWarning(where) << "\n";

  // Written as the walk goes: rows and notes as the run meets them, the
  // warnings of damage as it passes over it.
  const auto warn = [](const std::string& warning) { std::cerr << "sfxtool: warning: " << warning << "\n"; };
  const TrustFacts trust = trustFacts(platform, parsed.file, where, true);
  // A changed seal is a warning in both formats, which is why the heading below leaves it out:
  // otherwise the table form would tell it twice.
  if (trust.seal == Seal::Changed) warn(sealLine(trust, parsed.file));
  if (!parsed.json) {
    std::string head = describe(where, parsed.file);
    std::string lines = trustLines(trust, parsed.file);
    if (trust.seal != Seal::Changed) {
      const std::string seal = sealLine(trust, parsed.file, parsed.verbose);
      if (!seal.empty()) lines += seal + "\n";
    }
    // Inserted before the last newline, between the two that describe ends with: the heading line
    // stays whole and the blank line comes after the trust lines.
    head.insert(head.size() - 1, lines);
    std::cout << head;
  }
  // The writer's callback holds this by reference, so it must outlive the walk.
  MemberSelection selection(parsed.members, parsed.excludes);
  ListingExtras extras;
  extras.verbose = parsed.verbose;
  extras.signatures = trustJson(trust);
  extras.archiveDigest = sealJson(trust);
  const std::unique_ptr<CatalogSink> writer = listingWriter(
      parsed.json ? ListingFormat::Json : ListingFormat::Table, std::cout, where, parsed.file, warn,
      [&selection](const CatalogMember& m) {
        return selection.take({m.storedPath, memberName(m.header), m.longPath});
      },
      extras);
  walkCatalog(platform, parsed.file, where, *writer);
  // Buffered output may fail only when it is flushed, so the stream is tested after the flush and
  // not before.
  std::cout.flush();
  if (!std::cout) throw IoError("cannot write the listing");
  // Asked after the walk, when every member met has been offered to the selection; what it returns
  // is the exit code.
  return toldUnmatched(selection, std::cerr);
}

}  // namespace sfx::tool
