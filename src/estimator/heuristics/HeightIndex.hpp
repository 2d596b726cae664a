// Lines in the order of one of their heights (a baseline, a middle), so that those of a row are found by bisection
// instead of by a walk over the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "estimator/Line.hpp"
#include "estimator/SearchBudget.hpp"

namespace quirela::DocumentStructureEstimator {

// Every answer lists line indices from the bottom of the page up, lines at one height in the order they were given.
// Bounds are inclusive, and NaN lies within none.
//
// Whoever asks for a row goes on to read it, so each answer is charged to a search budget by the length of its lines:
// 2^24 steps, and 64 for each byte of the indexed lines' text and for each line. The most that a real page spends is
// 17,578. An answer beyond the budget fails the call.
class HeightIndex {
 public:
  using HeightOf = double (*)(const Line&);

  HeightIndex() = default;
  HeightIndex(std::span<const Line> lines, std::vector<size_t> indices, HeightOf heightOf);

  std::span<const size_t> all() const { return indices_; }
  std::span<const size_t> between(double low, double high) const { return offsetFrom(0, low, high); }
  std::span<const size_t> around(double height, double reach) const { return offsetFrom(height, -reach, reach); }

 private:
  std::span<const size_t> offsetFrom(double origin, double least, double most) const;

  std::vector<size_t> indices_;
  std::vector<double> heights_;
  std::vector<uint64_t> lengths_;  // never 0
  mutable SearchBudget budget_{0};
};

std::vector<size_t> inStoredOrder(std::span<const size_t> indices);

}  // namespace quirela::DocumentStructureEstimator
