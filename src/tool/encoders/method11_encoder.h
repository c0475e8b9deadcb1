// Method 11 encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sfx::tool {

// Packs `size` bytes at `data` as one method-11 member stream: the code tree,
// the items and the end symbol, padded to a byte.
//
// The tree is always well formed: two symbols at least (the end symbol and,
// for empty data, one more), at most 315 (nodeCount <= 629), the root pair
// last and the smallest entryWidth that holds the largest entry. Every byte
// value of the data stays available as a literal; the match lengths that the
// tree holds are chosen by how much they are used, and matches are shortened
// to the lengths held. Distances respect the limit that the position gives
// (64 bytes at the start, 8192 from 4036 bytes on) and may reach into the
// spaces before the start. Matches are chosen by a minimum-cost parse under
// the member's own code lengths, refined over three passes.
// Cost: a few seconds for 30 MB; memory about 5 bytes per input byte.
std::vector<std::uint8_t> encodeMethod11(const std::uint8_t* data, std::size_t size);

}  // namespace sfx::tool
