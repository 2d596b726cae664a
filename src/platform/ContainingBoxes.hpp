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

  // A box with an edge that is not a number holds nothing, as no comparison with it holds.
  explicit ContainingBoxes(std::span<const Extents> boxes);

  // The index of the first box that holds `inner`, edges included. An edge of `inner` that is not a number is held
  // by no box.
  std::optional<size_t> first(const Extents& inner) const;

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
