#include "tool/text/glob.h"

#include <algorithm>
#include <vector>

#include "tool/text/cp437_text.h"

namespace sfx::tool {

namespace {

// A character of the text or the pattern, as a number to compare.
struct Char {
  char32_t value;
  std::size_t length;
};

// The capital of a letter that has one in code page 437, the stored names'
// character set; any other character as it is.
char32_t upperCodePoint(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c < 0x80) return c;
  const int byte = cp437ByteOf(c);
  if (byte < 0) return c;
  const std::string upper = utf8FromCp437(std::string(1, cp437Upper(static_cast<char>(byte))));
  return utf8CharAt(upper, 0).codePoint;
}

Char charAt(std::string_view s, std::size_t at, GlobText kind) {
  if (kind == GlobText::Cp437AnyCase) {
    return {static_cast<unsigned char>(cp437Upper(s[at])), 1};
  }
  const Utf8Char c = utf8CharAt(s, at);
  // A byte that is not UTF-8 stands for itself, apart from any character.
  if (!c.valid) return {static_cast<char32_t>(0x110000 + static_cast<unsigned char>(s[at])), c.length};
  if (kind == GlobText::Utf8AnyCase) return {upperCodePoint(c.codePoint), c.length};
  return {c.codePoint, c.length};
}

// Matches the set that starts at pattern[p] == '[' against `c`. Sets `end`
// behind the closing ']'; false (and end unchanged) when there is none, and
// the '[' is then an ordinary character.
bool setMatches(std::string_view pattern, std::size_t p, char32_t c, GlobText kind, bool& matched,
                std::size_t& end) {
  std::size_t at = p + 1;
  const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
  if (negated) ++at;
  bool found = false;
  bool first = true;
  while (at < pattern.size() && (pattern[at] != ']' || first)) {
    first = false;
    const Char low = charAt(pattern, at, kind);
    at += low.length;
    char32_t high = low.value;
    if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
      const Char h = charAt(pattern, at + 1, kind);
      high = h.value;
      at += 1 + h.length;
    }
    if (c >= low.value && c <= high) found = true;
  }
  if (at >= pattern.size()) return false;
  end = at + 1;
  matched = found != negated && c != '/';
  return true;
}

bool matchFrom(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t, GlobText kind) {
  // The last '*' met, to go back to when what follows it fails: the classic
  // loop without recursion, linear in practice.
  std::size_t starP = std::string_view::npos;
  std::size_t starT = 0;
  while (t < text.size()) {
    const Char c = charAt(text, t, kind);
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        starP = ++p;
        starT = t;
        continue;
      }
      if (pc == '?' && c.value != '/') {
        ++p;
        t += c.length;
        continue;
      }
      bool matched = false;
      std::size_t end = 0;
      if (pc == '[' && setMatches(pattern, p, c.value, kind, matched, end)) {
        if (matched) {
          p = end;
          t += c.length;
          continue;
        }
      } else if (pc != '?') {
        const Char want = charAt(pattern, p, kind);
        if (want.value == c.value) {
          p += want.length;
          t += c.length;
          continue;
        }
      }
    }
    // A '*' takes one more character, but never a '/'.
    if (starP == std::string_view::npos) return false;
    const Char taken = charAt(text, starT, kind);
    if (taken.value == '/') return false;
    starT += taken.length;
    t = starT;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A pattern with "**" in it: "**" takes any run of characters, '/' among
// them, and "**/" any run of whole folders, none included ("A/**/B" matches
// "A/B"). Matched by a table of which text positions each step of the
// pattern can reach, so that no pattern takes more than pattern times text
// steps.
bool matchWithFolders(std::string_view pattern, std::string_view text, GlobText kind) {
  std::vector<std::size_t> starts;  // where each text character starts, and the end
  for (std::size_t t = 0; t < text.size(); t += charAt(text, t, kind).length) starts.push_back(t);
  starts.push_back(text.size());
  const std::size_t n = starts.size();
  std::vector<bool> reach(n, false), next(n);
  reach[0] = true;
  std::size_t p = 0;
  while (p < pattern.size()) {
    std::fill(next.begin(), next.end(), false);
    if (pattern[p] == '*') {
      std::size_t q = p;
      while (q < pattern.size() && pattern[q] == '*') ++q;
      const bool any = q - p >= 2;
      const bool folders = any && q < pattern.size() && pattern[q] == '/';
      if (folders) ++q;
      bool open = false;  // a position reached before, from which the run goes on
      for (std::size_t i = 0; i < n; ++i) {
        if (reach[i]) open = true;
        if (!open) continue;
        // "**/" ends only behind a '/' of the text, or takes nothing.
        if (!folders || reach[i] || (i > 0 && text[starts[i - 1]] == '/')) next[i] = true;
        if (i + 1 < n && !any && text[starts[i]] == '/') open = false;
      }
      p = q;
    } else {
      // One character of the text: '?', a set, or a character of its own.
      bool unused = false;
      std::size_t setEnd = 0;
      const bool isSet = pattern[p] == '[' && setMatches(pattern, p, 0, kind, unused, setEnd);
      const Char want = charAt(pattern, p, kind);
      const std::size_t end = isSet ? setEnd : p + want.length;
      for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!reach[i]) continue;
        const Char c = charAt(text, starts[i], kind);
        bool matched = false;
        if (pattern[p] == '?') {
          matched = c.value != '/';
        } else if (isSet) {
          setMatches(pattern, p, c.value, kind, matched, setEnd);
        } else {
          matched = want.value == c.value;
        }
        if (matched) next[i + 1] = true;
      }
      p = end;
    }
    reach.swap(next);
  }
  return reach[n - 1];
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text, GlobText kind) {
  if (pattern.find("**") != std::string_view::npos) return matchWithFolders(pattern, text, kind);
  return matchFrom(pattern, 0, text, 0, kind);
}

}  // namespace sfx::tool
