/*
 * Turns the --target and --stub options into the bytes of one program image. An empty target means
 * the host's system; loadStubImage then tries the given file, the embedded image and a file beside
 * the running program, in that order, and the first that applies wins. stubImageSource walks the
 * same order without loading anything, so a change to one must be made in the other.
 */
#include "tool/create/stub_image.h"

#include <span>

#include "archive/layout.h"
#include "tool/create/dos_names.h"
#include "tool/errors.h"
#include "platform/host_files.h"

namespace sfx::tool {

const char* targetName(Target target) { return target == Target::Linux ? "linux" : "windows"; }

Target parseTarget(const std::string& name) {
  // In any case: "Windows" is how the system spells itself.
  const std::string word = upperCased(name);
  if (word == "LINUX") return Target::Linux;
  if (word == "WINDOWS") return Target::Windows;
  throw UsageError("--target takes linux or windows, not " + name);
}

Target hostTarget() { return parseTarget(hostSystem()); }

std::optional<Target> imageTarget(const std::vector<std::uint8_t>& image) {
  if (image.size() >= 4 && image[0] == 0x7F && image[1] == 'E' && image[2] == 'L' && image[3] == 'F') {
    return Target::Linux;
  }
  // The MZ header's word at 3Ch holds the offset of the PE header.
  if (image.size() >= 0x40 && image[0] == 'M' && image[1] == 'Z') {
    // The size check above keeps this four-byte read, 3Ch to 3Fh, inside the image.
    const std::uint32_t pe = loadLe32(image.data() + 0x3C);
    // Subtracting from the size, which is at least 64 here, cannot wrap, while adding 4 to an
    // offset taken from the file could where size_t has 32 bits. A 64-byte image allows offsets up
    // to 60, whose signature ends at byte 63.
    if (pe <= image.size() - 4 && image[pe] == 'P' && image[pe + 1] == 'E' && image[pe + 2] == 0 &&
        image[pe + 3] == 0) {
      return Target::Windows;
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> loadStubImage(const std::string& overridePath, Target target, const StubImages& embedded) {
  if (!overridePath.empty()) return readWholeFile(overridePath);
  const std::span<const std::uint8_t> carried = embedded.of(target);
  if (!carried.empty()) return std::vector<std::uint8_t>(carried.begin(), carried.end());
  const std::string beside = joinPath(dirName(ownExecutablePath()), target == Target::Linux ? "sfx" : "sfx.exe");
  if (pathKind(beside) != PathKind::Regular) {
    throw UsageError(std::string("this sfxtool carries no self-extractor for ") + targetName(target) +
                     "; give one with --stub FILE");
  }
  return readWholeFile(beside);
}

std::vector<std::uint8_t> chosenStubImage(const std::string& target, const std::string& stub,
                                          const StubImages& embedded) {
  // Parsed even when a stub file is given, so a misspelt target is refused before any file is
  // read.
  const Target system = target.empty() ? hostTarget() : parseTarget(target);
  std::vector<std::uint8_t> image = loadStubImage(stub, system, embedded);
  if (!target.empty() && !stub.empty()) {
    const std::optional<Target> made = imageTarget(image);
    // An image of neither known format gives no target and is accepted as it is.
    if (made && *made != system) {
      throw UsageError("--stub " + stub + " is a program for " + targetName(*made) + ", not for " + target);
    }
  }
  return image;
}

std::string stubImageSource(const std::string& target, const std::string& stub, const StubImages& embedded) {
  if (!stub.empty()) return "from " + stub;
  const Target system = target.empty() ? hostTarget() : parseTarget(target);
  if (!embedded.of(system).empty()) return "built in";
  return system == Target::Linux ? "from the sfx beside this program" : "from the sfx.exe beside this program";
}

}  // namespace sfx::tool
