// Method 11 encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tool/encoders/encode_progress.h"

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
// spaces before the start. A quick first parse (the longest match, one
// position late where the next is longer) gives the symbol statistics; then
// matches are chosen by a minimum-cost parse under the member's own symbol
// costs (a match length also paying its share of the tree), refined over
// two passes; the matches of every position are found once and serve all
// three parses.
// Cost: about 0.15 s per MB of text. Memory beside the data and the output:
// for a member of up to 4 MB, 1 byte per input byte and 4 per match found
// (1 to 1.4 matches per position on text, source code and programs, 16 MB of
// them at most); for a larger one, whose chains are searched again in each
// pass, some 4 bytes per match of the parse.
std::vector<std::uint8_t> encodeMethod11(const std::uint8_t* data, std::size_t size);

// The same packing for member after member: the encoder keeps its tables and
// working arrays, so a member costs no clearing of tables it does not use.
// The output of encode() is exactly that of encodeMethod11 for the same data,
// whatever was packed before. One encoder serves one thread at a time.
class Method11Encoder {
 public:
  // How the parse offers a match at each of its lengths: four lengths a step
  // (in SSE2; a length a step in a build without it) or eight (in AVX2, only
  // on a processor that has it, and not in the Windows build: see
  // method11_relax.h). Both give the same bytes.
  enum class Lanes { Four, Eight };
  // The widest this processor has. Asking takes processor queries that cost
  // microseconds under a hypervisor: an encoder asks once, as it is made.
  static Lanes widestLanes();

  explicit Method11Encoder(Lanes lanes = widestLanes());
  ~Method11Encoder();
  Method11Encoder(const Method11Encoder&) = delete;
  Method11Encoder& operator=(const Method11Encoder&) = delete;

  // Where the later passes of the parse take the matches from: kept from
  // the first pass (for members of up to 4 MB, while the matches stay few),
  // or searched for again in every pass, the plain form that the tests hold
  // the first against. Both give the same bytes.
  enum class MatchReuse { WhenSmall, Never };
  // Usual: the chains searched 48 deep, a few candidates more once a match
  // of 64 bytes is found, two passes of the minimum-cost parse. Hard: 256
  // deep throughout, and up to three passes more while each makes the member
  // smaller; some 1.5 to 2 times the time.
  enum class Effort { Usual, Hard };

  // `progress` is moved through as the data is walked, in equal parts for
  // the walks (the search, the quick parse, each pass); it is through when
  // encode returns.
  std::vector<std::uint8_t> encode(const std::uint8_t* data, std::size_t size,
                                   MatchReuse reuse = MatchReuse::WhenSmall, Effort effort = Effort::Usual,
                                   const ProgressSpan& progress = {});

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

}  // namespace sfx::tool
