#include "tool/text/glob.h"

#include "tool/text/cp437_text.h"

namespace sfx::tool {

namespace {

// A character of the text or the pattern, as a number to compare.
struct Char {
  char32_t value;
  std::size_t length;
};

Char charAt(std::string_view s, std::size_t at, GlobText kind) {
  if (kind == GlobText::Cp437AnyCase) {
    return {static_cast<unsigned char>(cp437Upper(s[at])), 1};
  }
  const Utf8Char c = utf8CharAt(s, at);
  // A byte that is not UTF-8 stands for itself, apart from any character.
  return {c.valid ? c.codePoint : 0x110000 + static_cast<unsigned char>(s[at]), c.length};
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

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text, GlobText kind) {
  return matchFrom(pattern, 0, text, 0, kind);
}

}  // namespace sfx::tool
