/*
 * Suggests a word for a mistyped one: nearestWord measures each candidate with editDistance and
 * keeps the closest, unless it is too far away or tied.
 */
#include "tool/text/nearest_word.h"

#include <algorithm>
#include <vector>

namespace sfx::tool {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one before last for swaps.
  const std::size_t n = b.size();
  std::vector<std::size_t> before(n + 1), last(n + 1), row(n + 1);
  for (std::size_t j = 0; j <= n; ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= n; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // A swap builds on the row two back: "ab" to "ba" costs 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the buffers: last now holds the finished row, and row an old one to overwrite.
    before.swap(last);
    last.swap(row);
  }
  return last[n];
}

std::string nearestWord(std::string_view word, std::span<const std::string_view> candidates) {
  // Seven characters allow 7 / 3 = 2 edits.
  const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
  std::string_view best;
  std::size_t bestDistance = allowed + 1;
  bool tied = false;
  for (const std::string_view c : candidates) {
    const std::size_t d = editDistance(word, c);
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
      tied = false;
    } else if (d == bestDistance && c != best) {
      tied = true;
    }
  }
  if (bestDistance > allowed || tied) return "";
  return std::string(best);
}

}  // namespace sfx::tool
