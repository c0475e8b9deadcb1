/*
 * Decides which members a command works on by testing glob patterns against each member's stored
 * name and long path. Both matchers turn the pattern's separators into '/' and drop the leading
 * ones, then leave the comparison to globMatch; a hit from either matcher is enough.
 * MemberSelection combines the choosing and the excluding patterns, and its take also keeps a flag
 * for each pattern. toldUnmatched reads those flags, so it belongs after the last take.
 */
#include "tool/inspect/selection.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "tool/text/cp437_text.h"
#include "tool/text/glob.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

namespace {

// A stored folder and name as a path, '/' between the parts.
std::string slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::vector<std::string> notMatched(const std::vector<std::string>& patterns, const std::vector<bool>& matched) {
  std::vector<std::string> left;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (!matched[i]) left.push_back(patterns[i]);
  }
  return left;
}

}  // namespace

bool memberMatches(const std::string& pattern, const std::string& storedPath, const std::string& name) {
  // The pattern as the archive spells names: code page 437, '/' between
  // the parts. One that code page 437 cannot hold names no member.
  const std::optional<std::string> cp437 = cp437FromUtf8(pattern);
  if (!cp437) return false;
  std::string wanted = slashed(*cp437);
  while (!wanted.empty() && wanted.front() == '/') wanted.erase(wanted.begin());
  // Leading separators are gone by now, so "/A.TXT" is compared with the name alone and matches in
  // whatever folder the member lies.
  if (wanted.find('/') == std::string::npos) return globMatch(wanted, name, GlobText::Cp437AnyCase);
  // A folder given alone: everything below it.
  if (wanted.back() == '/') wanted += "**";
  std::string folder = slashed(storedPath);
  while (!folder.empty() && folder.front() == '/') folder.erase(folder.begin());
  // A stored "\SUB" has become "SUB" and now "SUB/", so that adding the name gives "SUB/A.TXT". An
  // empty folder stays empty, or the path would start with a '/' that the pattern has lost.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return globMatch(wanted, folder + name, GlobText::Cp437AnyCase);
}

bool longPathMatches(const std::string& pattern, const std::string& longPath) {
  if (longPath.empty()) return false;
  std::string wanted = slashed(pattern);
  while (!wanted.empty() && wanted.front() == '/') wanted.erase(wanted.begin());
  // A pattern made of separators alone, such as "/", is empty here and names no path.
  if (wanted.empty()) return false;
  if (wanted.find('/') == std::string::npos) {
    const std::size_t slash = longPath.rfind('/');
    return globMatch(wanted, slash == std::string::npos ? longPath : longPath.substr(slash + 1), GlobText::Utf8);
  }
  if (wanted.back() == '/') wanted += "**";
  return globMatch(wanted, longPath, GlobText::Utf8);
}

namespace {

bool matchesEither(const std::string& pattern, const MemberNames& m) {
  return memberMatches(pattern, m.storedPath, m.name) || longPathMatches(pattern, m.longPath);
}

}  // namespace

// The flag lists take their sizes from the members, not from the parameters, which have been moved
// from by then. This relies on patterns_ and excluded_ being declared before the flags.
MemberSelection::MemberSelection(std::vector<std::string> patterns, std::vector<std::string> excluded)
    : patterns_(std::move(patterns)),
      excluded_(std::move(excluded)),
      matched_(patterns_.size(), false),
      excludeMatched_(excluded_.size(), false) {}

bool MemberSelection::selects(const MemberNames& member) const {
  bool chosen = patterns_.empty();
  for (const std::string& p : patterns_) chosen = chosen || matchesEither(p, member);
  if (!chosen) return false;
  return std::none_of(excluded_.begin(), excluded_.end(),
                      [&](const std::string& x) { return matchesEither(x, member); });
}

bool MemberSelection::take(const MemberNames& member) {
  bool chosen = patterns_.empty();
  // The loop does not stop at the first hit: a later pattern that matches the same member must be
  // flagged too, or unmatched would report it.
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (matchesEither(patterns_[i], member)) chosen = matched_[i] = true;
  }
  bool left = false;
  // Excludes are tried even on a member that was not chosen, so an -x that matches only such
  // members is not reported as unmatched.
  for (std::size_t i = 0; i < excluded_.size(); ++i) {
    if (matchesEither(excluded_[i], member)) left = excludeMatched_[i] = true;
  }
  return chosen && !left;
}

std::vector<std::string> MemberSelection::unmatched() const { return notMatched(patterns_, matched_); }

std::vector<std::string> MemberSelection::unmatchedExcludes() const {
  return notMatched(excluded_, excludeMatched_);
}

int toldUnmatched(const MemberSelection& selection, std::ostream& err) {
  const std::vector<std::string> unmatched = selection.unmatched();
  for (const std::string& pattern : unmatched) err << "sfxtool: no member matches " << shownName(pattern) << "\n";
  for (const std::string& pattern : selection.unmatchedExcludes()) {
    err << "sfxtool: warning: no member matches -x " << shownName(pattern) << "\n";
  }
  err.flush();
  // Only the MEMBER patterns decide the code; an unmatched -x alone still gives 0.
  return unmatched.empty() ? 0 : 2;
}

}  // namespace sfx::tool
