// Which members of an archive a command is about: the MEMBER patterns given
// behind FILE (all members when there are none) less those that -x leaves
// out, with a record of the patterns that matched nothing, to be told.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sfx::tool {

// True when `pattern` (UTF-8; a name, or with a '/' or '\' a stored folder
// and a name) matches the member named `name` whose stored folder is
// `storedPath` (code page 437, '\' separators): in any case, with * ? and
// [...] as in a shell, '*' keeping to one folder and "**" reaching into
// folders below. A pattern that ends in a separator ("SUB/") stands for
// everything below that folder, as "SUB/**" does.
bool memberMatches(const std::string& pattern, const std::string& storedPath, const std::string& name);

class MemberSelection {
 public:
  MemberSelection(std::vector<std::string> patterns, std::vector<std::string> excluded);

  // Whether the member is chosen; nothing is recorded.
  bool selects(const std::string& storedPath, const std::string& name) const;
  // The same, recording which patterns matched it.
  bool take(const std::string& storedPath, const std::string& name);

  // The MEMBER patterns that matched no member, in the order given.
  std::vector<std::string> unmatched() const;
  // The -x patterns that matched no member, in the order given.
  std::vector<std::string> unmatchedExcludes() const;

 private:
  std::vector<std::string> patterns_;
  std::vector<std::string> excluded_;
  std::vector<bool> matched_;
  std::vector<bool> excludeMatched_;
};

// Tells on standard error every MEMBER that matched nothing (an error) and
// every -x that matched nothing (a warning); returns the exit code that
// gives: 2 when a MEMBER matched nothing, else 0.
int toldUnmatched(const MemberSelection& selection, std::ostream& err);

}  // namespace sfx::tool
