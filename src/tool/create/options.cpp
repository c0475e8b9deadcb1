#include "tool/create/options.h"

#include "tool/errors.h"

namespace sfx::tool {

namespace {

// The shared options that take a value; parseArgs reads it.
bool takesSharedValue(const std::string& opt) { return opt == "--name" || opt == "--stub" || opt == "--method"; }

// The value of option `opt` at args[i]: the text behind "=" or the next
// argument, which is then used up.
std::string valueOf(const std::vector<std::string>& args, std::size_t& i, const std::string& opt,
                    std::string::size_type eq) {
  if (eq != std::string::npos) return args[i].substr(eq + 1);
  if (i + 1 >= args.size()) throw UsageError(opt + " needs a value");
  return args[++i];
}

MemberNoteSource memberNote(const std::string& value) {
  // An 8.3 name holds no "=", so the first one ends NAME.
  const std::string::size_type eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
    throw UsageError("--member-note takes NAME=FILE, not " + value);
  }
  return {value.substr(0, eq), value.substr(eq + 1)};
}

}  // namespace

std::vector<std::string> takeCreateOptions(const std::vector<std::string>& args, CreateOptions& options) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    const std::string::size_type eq = a.compare(0, 2, "--") == 0 ? a.find('=') : std::string::npos;
    const std::string opt = a.substr(0, eq);
    if (opt == "--note") {
      options.archiveNotes.push_back({false, valueOf(args, i, opt, eq)});
    } else if (opt == "--note-file") {
      std::string file = valueOf(args, i, opt, eq);
      if (file.empty()) throw UsageError("--note-file needs a file");
      options.archiveNotes.push_back({true, std::move(file)});
    } else if (opt == "--member-note") {
      options.memberNotes.push_back(memberNote(valueOf(args, i, opt, eq)));
    } else if (opt == "--paths" && eq == std::string::npos) {
      options.paths = true;
    } else if (opt == "--paths") {
      throw UsageError("--paths takes no value");
    } else if (a == "-v" || a == "--verbose") {
      options.verbose = true;
    } else if (opt == "--verbose") {
      throw UsageError("--verbose takes no value");
    } else {
      rest.push_back(a);
      if (takesSharedValue(opt) && eq == std::string::npos && i + 1 < args.size()) rest.push_back(args[++i]);
    }
  }
  return rest;
}

}  // namespace sfx::tool
