#include "tool/cli/create_args.h"

#include <string_view>

#include "tool/errors.h"

namespace sfx::tool {

namespace {

// Takes the value of option `opt`: the text behind "=" or the next argument.
std::string optionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view opt,
                        std::string::size_type eq) {
  if (eq != std::string::npos) return args[i].substr(eq + 1);
  if (i + 1 >= args.size()) throw UsageError(std::string(opt) + " needs a value");
  return args[++i];
}

}  // namespace

std::vector<std::uint8_t> chosenStubImage(const ParsedArgs& parsed, const StubImages& embedded) {
  const Target target = parsed.target.empty() ? hostTarget() : parseTarget(parsed.target);
  std::vector<std::uint8_t> image = loadStubImage(parsed.stub, target, embedded);
  if (!parsed.target.empty() && !parsed.stub.empty()) {
    const std::optional<Target> made = imageTarget(image);
    if (made && *made != target) {
      throw UsageError("--stub " + parsed.stub + " is a program for " + targetName(*made) + ", not for " +
                       parsed.target);
    }
  }
  return image;
}

ParsedArgs parseArgs(const std::vector<std::string>& args, OptionSet allowed) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      parsed.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    const std::string::size_type eq = a.find('=');
    const std::string opt = a.substr(0, eq);
    if (opt == "--name" && allowed.name) {
      parsed.name = optionValue(args, i, opt, eq);
      parsed.nameGiven = true;
    } else if (opt == "--stub" && allowed.stub) {
      parsed.stub = optionValue(args, i, opt, eq);
      if (parsed.stub.empty()) throw UsageError("--stub needs a file");
    } else if (opt == "--target" && allowed.target) {
      parsed.target = optionValue(args, i, opt, eq);
      parseTarget(parsed.target);  // a name it does not know is refused at once
    } else if (opt == "--method" && allowed.method) {
      parsed.method = optionValue(args, i, opt, eq);
    } else if (opt == "--bare" && allowed.bare && eq == std::string::npos) {
      parsed.bare = true;
    } else {
      throw UsageError("unknown option " + a + " (see sfxtool --help)");
    }
  }
  return parsed;
}

}  // namespace sfx::tool
