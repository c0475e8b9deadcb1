// The word a mistyped one was most likely meant to be, for "did you mean"
// in messages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sfx::tool {

// The number of single-character insertions, deletions, substitutions and
// swaps of two neighbours that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

// Of `candidates`, the one nearest to `word`, when it lies near enough to
// be a slip of the fingers (at most a third of the word's characters away,
// one at least); empty when none does or when two lie equally near.
std::string nearestWord(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace sfx::tool
