#include "tool/cli/inspect_args.h"

#include "tool/errors.h"

namespace sfx::tool {

namespace {

// Takes a flag option, which may not carry a value.
bool isFlag(const std::string& arg, const char* name, bool allowed) { return allowed && arg == name; }

}  // namespace

InspectArgs parseInspectArgs(const std::vector<std::string>& args, InspectOptions allowed, const char* command) {
  InspectArgs parsed;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (allowed.dir && (a == "-d" || a == "--dir")) {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a folder");
      parsed.dir = args[++i];
      if (parsed.dir.empty()) throw UsageError(a + " needs a folder");
    } else if (allowed.dir && a.rfind("--dir=", 0) == 0) {
      parsed.dir = a.substr(6);
      if (parsed.dir.empty()) throw UsageError("--dir needs a folder");
    } else if (isFlag(a, "--overwrite", allowed.overwrite)) {
      parsed.overwrite = true;
    } else if (isFlag(a, "--paths", allowed.paths)) {
      parsed.paths = true;
    } else if (isFlag(a, "--quiet", allowed.quiet)) {
      parsed.quiet = true;
    } else if (isFlag(a, "--json", allowed.json)) {
      parsed.json = true;
    } else {
      throw UsageError("unknown option " + a + " for " + command + " (see sfxtool --help)");
    }
  }
  if (operands.size() != 1) throw UsageError(std::string(command) + " needs exactly one FILE (see sfxtool --help)");
  parsed.file = operands[0];
  return parsed;
}

}  // namespace sfx::tool
