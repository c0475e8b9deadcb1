// Which members of an archive a command is about: the MEMBER patterns given
// behind FILE (all members when there are none) less those that -x leaves
// out, with a record of the patterns that matched nothing, to be told. A
// pattern names a member by its stored name or by its path on the sender's
// disk, whichever it matches.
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

// True when `pattern` matches `longPath`, a member's path on the sender's
// disk from the records of ours (UTF-8, '/' between folders): by the same
// rules, a pattern without a separator against its last component, but
// with case counting, as names on that disk do. An empty path matches
// nothing.
bool longPathMatches(const std::string& pattern, const std::string& longPath);

// A member as a pattern may name it: its stored folder and name, and its
// path on the sender's disk ("" when the records of ours give none).
struct MemberNames {
  const std::string& storedPath;
  const std::string& name;
  const std::string& longPath;
};

class MemberSelection {
 public:
  MemberSelection(std::vector<std::string> patterns, std::vector<std::string> excluded);

  // Whether the member is chosen, a pattern matching either of its names;
  // nothing is recorded.
  bool selects(const MemberNames& member) const;
  // The same, recording which patterns matched it.
  bool take(const MemberNames& member);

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
