// sfxtool: builds self-extracting files.
#include <string>
#include <vector>

#include "tool/cli/tool_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return sfx::tool::runTool(args);
}
