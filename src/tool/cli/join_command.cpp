// sfxtool join ARCHIVE OUT: the options are in create_args.cpp.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "archive/member_reader.h"
#include "archive/stub_fields.h"
#include "platform/host_files.h"
#include "tool/cli/create_args.h"
#include "tool/cli/join_command.h"
#include "tool/cli/output_check.h"
#include "tool/cli/self_name.h"
#include "tool/create/output_path.h"
#include "tool/create/packer.h"
#include "tool/create/stub_image.h"
#include "tool/image/stub_record.h"
#include "tool/errors.h"

namespace sfx::tool {

namespace {

// An archive to join begins with a member header that passes the header
// reader's test, or with the end marker of an empty archive. A file that
// does not would give a self-extractor that finds nothing where it looks.
void checkBareArchive(const std::vector<std::uint8_t>& archive, const std::string& path) {
  const bool executable = archive.size() >= 2 && ((archive[0] == 'M' && archive[1] == 'Z') || archive[0] == 0x7F);
  const bool ours = std::search(archive.begin(), archive.end(), std::begin(kStubSignature),
                                std::end(kStubSignature)) != archive.end();
  if (!archive.empty() && archive[0] != kMemberMarker && (executable || ours)) {
    throw UsageError(path + " is a self-extracting file already; join takes a bare archive, as create --bare "
                            "writes it");
  }
  std::uint8_t raw[kMemberHeaderBytes];
  clearMemberHeader(raw);
  std::copy_n(archive.begin(), std::min(archive.size(), kMemberHeaderBytes), raw);
  if (archive.size() < 2 || !checkMemberHeader(decodeMemberHeader(raw))) {
    throw UsageError(path + " is not an archive: it does not begin with a member header or an end marker");
  }
}

}  // namespace

int runJoin(const CommandLine& line, const StubImages& embedded) {
  const JoinOptions options = joinOptionsFrom(line);
  const std::string& archivePath = options.archive;
  const std::string& out = options.out;
  checkOutputPath(out);
  checkOutputReplaceable(out, options.force);
  const std::string name = selfNameFor(options.selfName, options.selfNameGiven, out);
  if (pathKind(archivePath) != PathKind::Regular) throw UsageError("cannot find the archive " + archivePath);
  std::vector<std::uint8_t> image = chosenStubImage(options.target, options.stub, embedded);
  // Every position in the file is a 32-bit number.
  const std::uint64_t archiveSize = fileSize(archivePath);
  if (image.size() + archiveSize > kLargestFile) {
    throw UsageError("cannot create " + out + ": the program image (" + std::to_string(image.size()) +
                     " bytes) and the archive (" + std::to_string(archiveSize) + " bytes) take " +
                     std::to_string(image.size() + archiveSize) + " bytes, and the self-extracting file can hold " +
                     "at most " + std::to_string(kLargestFile) + "; nothing written");
  }
  const std::vector<std::uint8_t> archive = readWholeFile(archivePath);
  checkBareArchive(archive, archivePath);
  writeFileAtomically(out, joinStub(std::move(image), archive, name), true);
  return 0;
}

}  // namespace sfx::tool
