/*
 * Walks the arguments once, left to right, sorting them into operands and options looked up in the
 * subcommand's table, and lays out the same table as help lines. Parser holds the state of one
 * walk: the index i_, which nextValue also moves when an option takes the following argument, and
 * the first error. Bad usage is noted during the walk and judged at its end, where help comes
 * before the error and the error before the result. Option ids and values pass through
 * uninterpreted, so the caller decides what they mean and whether a value will do.
 */
#include "tool/cli/command_line.h"

#include <string_view>

#include "tool/text/nearest_word.h"

namespace sfx::tool {

namespace {

// Kept out of the subcommands' tables; byLong and byShort try it first, so a table cannot give
// "-h" or "--help" another meaning.
constexpr OptionSpec kHelpSpec{kHelpOption, 'h', "help", nullptr, "show this help"};

// True when the argument is an option rather than an operand: it starts with
// '-' and is more than that ("-" alone names no option).
bool looksLikeOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// Good for one run, since only i_ is reset there. The arguments and specs are referred to, not
// copied, and must outlive it.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, std::span<const OptionSpec> specs, const char* command)
      : args_(args), specs_(specs), command_(command) {}

  CommandLine run() {
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& a = args_[i_];
      if (a == "--") {
        // With {"a", "--", "-x"}, i_ is 1 and the copy starts at index 2, so "-x" becomes an
        // operand.
        line_.operands.insert(line_.operands.end(), args_.begin() + static_cast<std::ptrdiff_t>(i_) + 1,
                              args_.end());
        break;
      }
      if (!looksLikeOption(a)) {
        line_.operands.push_back(a);
      } else if (a[1] == '-') {
        longOption(a);
      } else {
        shortOptions(a);
      }
    }
    // A fresh CommandLine keeps options and operands already collected from reaching the caller.
    if (help_) {
      CommandLine help;
      help.help = true;
      return help;
    }
    if (!error_.empty()) throw CommandLineError(error_, command_);
    return line_;
  }

 private:
  // Keeps the first error and reads on: a help option further on still
  // counts.
  void fail(const std::string& what) {
    if (error_.empty()) error_ = what;
  }

  void add(const OptionSpec& spec, std::string value, std::string spelled) {
    if (spec.id == kHelpOption) {
      help_ = true;
      return;
    }
    line_.options.push_back({spec.id, std::move(value), std::move(spelled)});
  }

  const OptionSpec* byLong(std::string_view name) const {
    if (name == kHelpSpec.longName) return &kHelpSpec;
    for (const OptionSpec& s : specs_) {
      if (s.longName != nullptr && name == s.longName) return &s;
    }
    return nullptr;
  }

  const OptionSpec* byShort(char c) const {
    if (c == kHelpSpec.shortName) return &kHelpSpec;
    for (const OptionSpec& s : specs_) {
      if (s.shortName != '\0' && c == s.shortName) return &s;
    }
    return nullptr;
  }

  // "; did you mean --dir?" for a long option that is a slip away from one
  // of the command's, or "".
  std::string nearestLong(const std::string& spelled) const {
    std::vector<std::string_view> names{kHelpSpec.longName};
    for (const OptionSpec& s : specs_) names.push_back(s.longName);
    const std::string nearest = nearestWord(std::string_view(spelled).substr(2), names);
    return nearest.empty() ? "" : "; did you mean --" + nearest + "?";
  }

  // The value of an option that takes one, from the next argument.
  std::string nextValue(const std::string& spelled) {
    if (i_ + 1 >= args_.size()) {
      fail(spelled + " needs a value");
      return "";
    }
    // Moving i_ keeps run from reading the value again as an argument. A value may itself start
    // with '-': after an option that needs one, "-h" is its value and no call for help.
    return args_[++i_];
  }

  void longOption(const std::string& a) {
    const std::string::size_type eq = a.find('=');
    // Only the first '=' splits: "--dir=a=b" gives "--dir" and "a=b". Without one, eq is npos and
    // the whole argument is the name.
    const std::string spelled = a.substr(0, eq);
    const OptionSpec* spec = byLong(std::string_view(spelled).substr(2));
    if (spec == nullptr) return fail("unknown option " + spelled + " for " + command_ + nearestLong(spelled));
    if (spec->valueName == nullptr) {
      if (eq != std::string::npos) return fail(spelled + " takes no value");
      return add(*spec, "", spelled);
    }
    // "--dir=" gives an empty value and leaves the next argument alone. If nextValue fails, the
    // option is still added with an empty value, but the error noted keeps it from being returned.
    std::string value = eq != std::string::npos ? a.substr(eq + 1) : nextValue(spelled);
    add(*spec, std::move(value), spelled);
  }

  // "-qo" is "-q -o"; "-dDIR" and "-d DIR" give DIR to -d.
  void shortOptions(const std::string& a) {
    for (std::size_t k = 1; k < a.size(); ++k) {
      const std::string spelled = std::string("-") + a[k];
      const OptionSpec* spec = byShort(a[k]);
      if (spec == nullptr) return fail("unknown option " + spelled + " for " + command_);
      if (spec->valueName == nullptr) {
        add(*spec, "", spelled);
        continue;
      }
      // In "-qdDIR", k is 2 at 'd' and the value is "DIR". '=' is not special here: "-d=DIR" gives
      // "=DIR".
      std::string value = k + 1 < a.size() ? a.substr(k + 1) : nextValue(spelled);
      return add(*spec, std::move(value), spelled);
    }
  }

  const std::vector<std::string>& args_;
  std::span<const OptionSpec> specs_;
  const char* command_;
  std::size_t i_ = 0;
  CommandLine line_;
  bool help_ = false;
  std::string error_;
};

std::string optionLabel(const OptionSpec& s) {
  // Four blanks stand in for "-d, ", so the long names line up.
  std::string label = s.shortName != '\0' ? std::string("-") + s.shortName + ", " : "    ";
  label += std::string("--") + s.longName;
  if (s.valueName != nullptr) label += std::string(" ") + s.valueName;
  return label;
}

void appendOptionLines(std::string& out, const OptionSpec& s) {
  constexpr std::size_t kHelpColumn = 24;
  std::string label = "  " + optionLabel(s);
  // At least two blanks must part label and help: 22 characters still fit on the line, while "
  // --default-dir NAME", with 24, gets a line of its own.
  if (label.size() + 2 > kHelpColumn) {
    out += label + "\n";
    label.clear();
  }
  label.resize(kHelpColumn, ' ');
  // Further lines of the help line up under the first.
  std::string_view help = s.help;
  for (;;) {
    const std::size_t end = help.find('\n');
    out += label;
    out += help.substr(0, end);
    out += "\n";
    if (end == std::string_view::npos) break;
    help.remove_prefix(end + 1);
    label.assign(kHelpColumn, ' ');
  }
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                             const char* command) {
  return Parser(args, specs, command).run();
}

std::string optionHelp(std::span<const OptionSpec> specs) {
  std::string out;
  for (const OptionSpec& s : specs) appendOptionLines(out, s);
  appendOptionLines(out, kHelpSpec);
  return out;
}

}  // namespace sfx::tool
