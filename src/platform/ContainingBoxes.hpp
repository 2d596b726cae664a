// Boxes known in advance, asked many times for the first of them that holds a given box. Holding is a four-way
// dominance: a box holds another when its left and bottom edges are at or below the other's and its right and top
// edges at or above. Flipping the sign of the far edges turns all four into "at most", so each box is a point of four
// keys and a question is the least index among the points at or below the question's keys in every one.
//
// The points stand in a tree that halves them by each key in turn, and every subtree keeps the least and greatest of
// each key and its least index. A subtree with a key above the question's everywhere holds nothing; one with every
// key at or below it holds all of its points; one whose least index is no better than what was found is not entered.
// The answer is that of trying every box in order, whatever order the tree stores them in. Building takes n log n;
// a question enters at most on the order of n^(3/4) subtrees.
//
// Where every question is known in advance, `firstOfEach` answers them together in O((n + m) log^3 (n + m)) for n
// boxes and m questions, whatever the layout. Each edge becomes a rank, a box's before a question's where they are
// equal, so that holding is "lower rank" in all four. The boxes and questions are halved by the first rank: a box of
// the lower half holds a question of the upper half when its other three ranks are lower, which is the same problem
// with one edge fewer; halving again by the second rank leaves two, which a sweep over the third answers with a
// Fenwick tree of least indices over the fourth. Each halving costs a merge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Extents.hpp"

namespace quirela {

class ContainingBoxes {
 public:
  // Below this many boxes, trying each costs less than building and walking the tree. Measured with as many questions
  // as boxes, building included: trying each is the faster up to about 64 on the layout that the tree finds hardest,
  // and up to about 128 on a page of figures among text (bench/ContainingBoxesBench.cpp).
  static constexpr size_t worthBuildingFrom = 64;
  // From this many boxes on, answering every question together costs less than asking the tree one by one on the
  // layout that the tree finds hardest, and it grows as n log^3 n where the tree grows as n^1.6 (same benchmark).
  // Preparing and auditing a page of that many figures among as many paragraphs is no slower for it.
  static constexpr size_t answeredTogetherFrom = 16'384;

  // A box with an edge that is not a number holds nothing, as no comparison with it holds.
  explicit ContainingBoxes(std::span<const Extents> boxes);

  // The index of the first box that holds `inner`, edges included. An edge of `inner` that is not a number is held
  // by no box.
  std::optional<size_t> first(const Extents& inner) const;

  // For each question, what `first` would answer.
  static std::vector<std::optional<size_t>> firstOfEach(std::span<const Extents> boxes,
                                                        std::span<const Extents> questions);

 private:
  using Keys = std::array<double, 4>;

  struct Node {
    Keys keys;
    Keys least;
    Keys greatest;
    uint32_t index;
    uint32_t leastIndex;
  };

  void build(size_t begin, size_t end, size_t depth);
  void search(size_t begin, size_t end, const Keys& question, uint32_t& best) const;

  std::vector<Node> nodes_;
};

}  // namespace quirela
