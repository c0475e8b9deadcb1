// The prefix code of a method-11 member: code lengths from symbol counts, and
// the code tree in the stream's layout.
#pragma once

#include <cstdint>
#include <vector>

namespace sfx::tool::method11 {

// Huffman code lengths for `counts` (one per symbol; 0 means the symbol is
// not in the code), none longer than `maxLength`. A code needs two symbols:
// with fewer than two counted, the result has fewer than two non-zero
// lengths and the caller must add a symbol first.
std::vector<std::uint8_t> codeLengths(const std::vector<std::uint64_t>& counts, unsigned maxLength);

// The depths of the leaves of the Huffman tree over the counted symbols (0
// for the others, and for all when fewer than two are counted; 255 at
// most), the tree that joins the two lightest nodes, ties going to the
// node made first, leaves (in symbol order) before joined nodes. Two forms
// that give the same depths: the plain one over a priority queue, and one
// over two sorted lists, which codeLengths uses.
std::vector<std::uint8_t> huffmanDepthsPlain(const std::vector<std::uint64_t>& counts);
std::vector<std::uint8_t> huffmanDepths(const std::vector<std::uint64_t>& counts);

// The code tree for a complete set of code lengths (two symbols at least,
// Kraft sum exactly one), as the stream carries it.
struct CodeTree {
  // nodeCount = 2n - 2 entries: pairs of (0 bit, 1 bit); the root pair last;
  // a value below nodeCount points at a pair, nodeCount + s is a leaf for s.
  std::vector<std::uint16_t> entries;
  // The smallest width that holds the largest entry.
  unsigned entryWidth = 0;
  // Per symbol: its codeword as a stream field (first bit read in bit 0)
  // and its length; length 0 for symbols not in the code.
  std::vector<std::uint32_t> codes;
  std::vector<std::uint8_t> lengths;
};

CodeTree buildCodeTree(const std::vector<std::uint8_t>& lengths);

}  // namespace sfx::tool::method11
