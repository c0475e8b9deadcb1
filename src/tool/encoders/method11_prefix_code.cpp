#include "tool/encoders/method11_prefix_code.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <queue>
#include <stdexcept>
#include <utility>

namespace sfx::tool::method11 {

std::vector<std::uint8_t> huffmanDepthsPlain(const std::vector<std::uint64_t>& counts) {
  struct Node {
    std::uint64_t weight;
    int left, right;  // children, or -1 for a leaf
  };
  std::vector<Node> nodes;
  std::vector<std::size_t> leafOf;
  using Item = std::pair<std::uint64_t, std::size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] == 0) continue;
    queue.push({counts[s], nodes.size()});
    nodes.push_back({counts[s], -1, -1});
    leafOf.push_back(s);
  }
  std::vector<std::uint8_t> depths(counts.size(), 0);
  if (nodes.size() < 2) return depths;
  while (queue.size() > 1) {
    const Item a = queue.top();
    queue.pop();
    const Item b = queue.top();
    queue.pop();
    queue.push({a.first + b.first, nodes.size()});
    nodes.push_back({a.first + b.first, static_cast<int>(a.second), static_cast<int>(b.second)});
  }
  // Walk from the root; leaves are the first nodes, in symbol order.
  std::vector<std::pair<std::size_t, unsigned>> stack = {{nodes.size() - 1, 0}};
  while (!stack.empty()) {
    const auto [index, depth] = stack.back();
    stack.pop_back();
    const Node& node = nodes[index];
    if (node.left < 0) {
      depths[leafOf[index]] = static_cast<std::uint8_t>(std::min(depth, 255u));
    } else {
      stack.push_back({static_cast<std::size_t>(node.left), depth + 1});
      stack.push_back({static_cast<std::size_t>(node.right), depth + 1});
    }
  }
  return depths;
}

std::vector<std::uint8_t> huffmanDepths(const std::vector<std::uint64_t>& counts) {
  // The queue's order without the queue: the leaves sorted once, and the
  // joined nodes, which are made in the order of their weights, in a list
  // of their own; the lightest node is at the front of one of the two.
  std::vector<std::uint32_t> leaves;  // the counted symbols, lightest first, ties by symbol
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] != 0) leaves.push_back(static_cast<std::uint32_t>(s));
  }
  std::vector<std::uint8_t> depths(counts.size(), 0);
  if (leaves.size() < 2) return depths;
  std::stable_sort(leaves.begin(), leaves.end(), [&](std::uint32_t a, std::uint32_t b) { return counts[a] < counts[b]; });
  // Joined nodes in the order they are made, which is their order by
  // weight; each node's parent is a joined one, by its number among them.
  const std::size_t n = leaves.size();
  std::vector<std::uint64_t> joined(n - 1);
  std::vector<std::uint32_t> leafParent(n), joinedParent(n - 1);
  std::size_t nextLeaf = 0, nextJoined = 0;
  // The lighter front of the two lists; at equal weights the leaf, as the
  // queue's node numbers (leaves first) would have it.
  auto takeLightest = [&](std::uint32_t parent) {
    if (nextLeaf < n && (nextJoined == parent || counts[leaves[nextLeaf]] <= joined[nextJoined])) {
      leafParent[nextLeaf] = parent;
      return counts[leaves[nextLeaf++]];
    }
    joinedParent[nextJoined] = parent;
    return joined[nextJoined++];
  };
  for (std::uint32_t made = 0; made < n - 1; ++made) {
    const std::uint64_t a = takeLightest(made);
    joined[made] = a + takeLightest(made);
  }
  // Depths from the root (the last made) down: a parent is made after its
  // children.
  std::vector<unsigned> joinedDepth(n - 1, 0);
  for (std::size_t j = n - 2; j-- > 0;) joinedDepth[j] = joinedDepth[joinedParent[j]] + 1;
  for (std::size_t k = 0; k < n; ++k) {
    depths[leaves[k]] = static_cast<std::uint8_t>(std::min(joinedDepth[leafParent[k]] + 1, 255u));
  }
  return depths;
}

std::vector<std::uint8_t> codeLengths(const std::vector<std::uint64_t>& counts, unsigned maxLength) {
  std::vector<std::uint64_t> weights = counts;
  for (;;) {
    std::vector<std::uint8_t> depths = huffmanDepths(weights);
    if (*std::max_element(depths.begin(), depths.end()) <= maxLength) return depths;
    // Too deep: flatten the counts and build again; few rounds are needed.
    for (auto& w : weights) {
      if (w != 0) w = (w >> 1) | 1;
    }
  }
}

CodeTree buildCodeTree(const std::vector<std::uint8_t>& lengths) {
  std::vector<unsigned> order;
  for (unsigned s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) order.push_back(s);
  }
  if (order.size() < 2) throw std::logic_error("a code tree needs two symbols");
  std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });

  CodeTree tree;
  tree.codes.assign(lengths.size(), 0);
  tree.lengths = lengths;
  const unsigned n = static_cast<unsigned>(order.size());
  const unsigned nodeCount = 2 * n - 2;

  // Internal nodes of the trie: child[b] >= 0 an internal node, else ~symbol.
  struct Inner {
    int child[2] = {0, 0};
    bool set[2] = {false, false};
  };
  std::vector<Inner> inner(1);
  std::uint64_t code = 0;
  unsigned codeBits = lengths[order[0]];
  for (unsigned s : order) {
    code <<= lengths[s] - codeBits;
    codeBits = lengths[s];
    std::size_t at = 0;
    std::uint32_t field = 0;
    for (unsigned i = 0; i < codeBits; ++i) {
      const unsigned bit = static_cast<unsigned>(code >> (codeBits - 1 - i)) & 1u;
      field |= bit << i;
      if (i + 1 == codeBits) {
        if (inner[at].set[bit]) throw std::logic_error("code lengths are not a prefix code");
        inner[at].child[bit] = ~static_cast<int>(s);
        inner[at].set[bit] = true;
      } else {
        if (!inner[at].set[bit]) {
          inner[at].child[bit] = static_cast<int>(inner.size());
          inner[at].set[bit] = true;
          inner.emplace_back();
        } else if (inner[at].child[bit] < 0) {
          throw std::logic_error("code lengths are not a prefix code");
        }
        at = static_cast<std::size_t>(inner[at].child[bit]);
      }
    }
    tree.codes[s] = field;
    ++code;
  }
  if (code != (std::uint64_t{1} << codeBits) || inner.size() != n - 1) {
    throw std::logic_error("code lengths do not make a complete code");
  }

  // The root pair takes the last two entries, the others follow the trie's
  // own numbering from entry 0.
  auto pairOf = [&](std::size_t node) { return node == 0 ? nodeCount - 2 : 2 * (static_cast<unsigned>(node) - 1); };
  tree.entries.assign(nodeCount, 0);
  std::uint16_t largest = 0;
  for (std::size_t node = 0; node < inner.size(); ++node) {
    for (int b = 0; b < 2; ++b) {
      const int child = inner[node].child[b];
      const unsigned value = child >= 0 ? pairOf(static_cast<std::size_t>(child))
                                        : nodeCount + static_cast<unsigned>(~child);
      tree.entries[pairOf(node) + static_cast<unsigned>(b)] = static_cast<std::uint16_t>(value);
      largest = std::max(largest, static_cast<std::uint16_t>(value));
    }
  }
  tree.entryWidth = std::max(1u, static_cast<unsigned>(std::bit_width(largest)));
  return tree;
}

}  // namespace sfx::tool::method11
