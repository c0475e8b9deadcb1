// Building method-11 streams by hand, for the suites of the decoder and for
// hostile members: a bit writer, and a stream over a chosen set of symbols.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decoders/method11_decoder.h"
#include "decoders/method11_distance_code.h"

namespace sfx::method11::testing {

using Bytes = std::vector<std::uint8_t>;

// Appends fields to a bit stream, bit 0 of each byte first.
class BitWriter {
 public:
  void put(std::uint32_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | ((value >> i) & 1u) << (bitCount_ % 8));
      ++bitCount_;
    }
  }
  // A codeword given in reading order, e.g. "0100".
  void putWord(const std::string& word) {
    for (char c : word) put(c == '1' ? 1 : 0, 1);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t bitCount_ = 0;
};

// A stream over a chosen set of symbols: a tree shaped by pairing the symbols
// off in a queue, written in the stream's layout, then items.
class StreamBuilder {
 public:
  // A comb (`comb`) pairs each new pair with the next symbol at once, so
  // that the codes grow by one bit from symbol to symbol.
  explicit StreamBuilder(std::vector<unsigned> symbols, unsigned width = 0, bool comb = false) {
    const unsigned n = static_cast<unsigned>(symbols.size());
    nodeCount_ = 2 * n - 2;
    std::vector<std::uint32_t> entries(nodeCount_);
    // Queue items: leaf (symbol) or pair (entry index); codes grow as pairs form.
    struct Node {
      bool leaf;
      unsigned value;
    };
    std::deque<Node> queue;
    for (unsigned s : symbols) queue.push_back({true, s});
    std::vector<std::pair<Node, Node>> pairs;
    while (queue.size() > 1) {
      const Node a = queue.front();
      queue.pop_front();
      const Node b = queue.front();
      queue.pop_front();
      pairs.push_back({a, b});
      const Node pair{false, static_cast<unsigned>(pairs.size() - 1)};
      if (comb) {
        queue.push_front(pair);
      } else {
        queue.push_back(pair);
      }
    }
    // The pair made last is the root and takes the last two entries.
    auto entryOf = [&](const Node& node) {
      return node.leaf ? nodeCount_ + node.value : 2 * node.value;
    };
    for (unsigned i = 0; i < pairs.size(); ++i) {
      entries[2 * i] = entryOf(pairs[i].first);
      entries[2 * i + 1] = entryOf(pairs[i].second);
    }
    std::function<void(unsigned, std::string)> label = [&](unsigned pair, std::string prefix) {
      const Node kids[2] = {pairs[pair].first, pairs[pair].second};
      for (int b = 0; b < 2; ++b) {
        const std::string word = prefix + (b ? "1" : "0");
        if (kids[b].leaf) {
          codes_[kids[b].value] = word;
        } else {
          label(kids[b].value, word);
        }
      }
    };
    label(static_cast<unsigned>(pairs.size() - 1), "");
    std::uint32_t largest = *std::max_element(entries.begin(), entries.end());
    unsigned w = 1;
    while ((largest >> w) != 0) ++w;
    if (width == 0) width = w;
    bits_.put(nodeCount_, 16);
    bits_.put(width, 8);
    for (std::uint32_t e : entries) bits_.put(e, width);
  }

  StreamBuilder& literal(std::uint8_t byte) {
    bits_.putWord(codes_.at(byte));
    ++produced_;
    return *this;
  }
  StreamBuilder& match(unsigned length, unsigned distance) {
    bits_.putWord(codes_.at(length + 254));
    const unsigned d = lowerBitCount(60 + produced_);
    const unsigned upper = (distance - 1) >> d;
    bits_.put(distanceCodes[upper], distanceLengths[upper]);
    bits_.put((distance - 1) & ((1u << d) - 1), d);
    produced_ += length;
    return *this;
  }
  StreamBuilder& end() {
    bits_.putWord(codes_.at(kEndSymbol));
    return *this;
  }
  const Bytes& bytes() const { return bits_.bytes(); }
  std::size_t produced() const { return produced_; }

 private:
  unsigned nodeCount_ = 0;
  std::map<unsigned, std::string> codes_;
  BitWriter bits_;
  std::size_t produced_ = 0;
};

}  // namespace sfx::method11::testing
