// sfxtool: builds self-extracting files and lists, tests and extracts them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host_options.h"
#include "tool/cli/tool_cli.h"
#include "tool/embedded_stub.h"

int main(int argc, char** argv) {
  sfx::prepareProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(sfx::tool::kEmbeddedStub),
                                            sfx::tool::kEmbeddedStubSize);
  return sfx::tool::runTool(args, image);
}
