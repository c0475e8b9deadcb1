// The self-extractor's program image: the systems it is made for, and where
// the image to put in front of an archive comes from. The record inside it
// is read and written by tool/image/stub_record.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sfx::tool {

// The systems a self-extracting file can be made for.
enum class Target { Linux, Windows };

// "linux" or "windows".
const char* targetName(Target target);

// The target named `name` ("linux" or "windows"); throws UsageError for any
// other name.
Target parseTarget(const std::string& name);

// The system this program runs on.
Target hostTarget();

// The system a program image runs on, told by its first bytes: an ELF image
// runs on Linux, a PE image (an MZ header pointing at a PE header) on
// Windows. None for anything else.
std::optional<Target> imageTarget(const std::vector<std::uint8_t>& image);

// The self-extractor images a program carries, one per target; either may be
// empty.
struct StubImages {
  std::span<const std::uint8_t> forLinux;
  std::span<const std::uint8_t> forWindows;

  std::span<const std::uint8_t> of(Target target) const {
    return target == Target::Linux ? forLinux : forWindows;
  }
};

// The self-extractor image for `target` to put in front of an archive. With
// a non-empty `overridePath`, the bytes of that file. Otherwise the image the
// sfxtool program carries for the target; when it carries none (as the tests
// do not), the program of that target beside the running one ("sfx" for
// Linux, "sfx.exe" for Windows). Throws IoError when a file cannot be read,
// and UsageError when there is no image for the target.
std::vector<std::uint8_t> loadStubImage(const std::string& overridePath, Target target = hostTarget(),
                                        const StubImages& embedded = {});

// The self-extractor image that --target and --stub choose: the `stub` file,
// or the image for `target` ("linux" or "windows"; empty for the system the
// tool runs on), as loadStubImage finds it. Throws as loadStubImage does, and
// UsageError when `target` is named and the `stub` file is a program for the
// other system.
std::vector<std::uint8_t> chosenStubImage(const std::string& target, const std::string& stub,
                                          const StubImages& embedded);

// Where the image that chosenStubImage takes comes from, for create -v:
// "from FILE", "built in" or "from the sfx beside this program".
std::string stubImageSource(const std::string& target, const std::string& stub, const StubImages& embedded);

}  // namespace sfx::tool
