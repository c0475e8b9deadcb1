// sfxtool: builds self-extracting files and lists, tests and extracts them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/host_options.h"
#include "tool/cli/tool_cli.h"
#include "tool/embedded_stub.h"

namespace {

// The span only refers to the embedded bytes and copies nothing; the size must be the array's own.
std::span<const std::uint8_t> image(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(bytes), size};
}

}  // namespace

int main(int argc, char** argv) {
  sfx::prepareProcess();
  const std::vector<std::string> args = sfx::programArguments(argc, argv);
  // The images are given by position, Linux before Windows. Both have the same type, so the
  // compiler would not notice a swap.
  const sfx::tool::StubImages images{image(sfx::tool::kEmbeddedLinuxStub, sfx::tool::kEmbeddedLinuxStubSize),
                                     image(sfx::tool::kEmbeddedWindowsStub, sfx::tool::kEmbeddedWindowsStubSize)};
  return sfx::tool::runTool(args, images);
}
