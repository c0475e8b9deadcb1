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
  if (wanted.find('/') == std::string::npos) return globMatch(wanted, name, GlobText::Cp437AnyCase);
  // A folder given alone: everything below it.
  if (wanted.back() == '/') wanted += "**";
  std::string folder = slashed(storedPath);
  while (!folder.empty() && folder.front() == '/') folder.erase(folder.begin());
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return globMatch(wanted, folder + name, GlobText::Cp437AnyCase);
}

MemberSelection::MemberSelection(std::vector<std::string> patterns, std::vector<std::string> excluded)
    : patterns_(std::move(patterns)),
      excluded_(std::move(excluded)),
      matched_(patterns_.size(), false),
      excludeMatched_(excluded_.size(), false) {}

bool MemberSelection::selects(const std::string& storedPath, const std::string& name) const {
  bool chosen = patterns_.empty();
  for (const std::string& p : patterns_) chosen = chosen || memberMatches(p, storedPath, name);
  if (!chosen) return false;
  return std::none_of(excluded_.begin(), excluded_.end(),
                      [&](const std::string& x) { return memberMatches(x, storedPath, name); });
}

bool MemberSelection::take(const std::string& storedPath, const std::string& name) {
  bool chosen = patterns_.empty();
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (memberMatches(patterns_[i], storedPath, name)) chosen = matched_[i] = true;
  }
  bool left = false;
  for (std::size_t i = 0; i < excluded_.size(); ++i) {
    if (memberMatches(excluded_[i], storedPath, name)) left = excludeMatched_[i] = true;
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
  return unmatched.empty() ? 0 : 2;
}

}  // namespace sfx::tool
