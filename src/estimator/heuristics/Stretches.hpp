// The horizontal stretches that some glyphs take up. A row may have any number of glyphs and be asked about any number
// of pieces, so the answer is found by bisection.
#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureEstimator {

class Stretches {
 public:
  struct Stretch {
    double start = 0;
    double end = 0;
  };

  explicit Stretches(std::vector<Stretch> stretches) : steps_(std::move(stretches)) {
    std::erase_if(steps_, [](const Stretch& stretch) { return std::isunordered(stretch.start, stretch.end); });
    stableSortBy(steps_, &Stretch::start);
    for (size_t at = 1; at < steps_.size(); ++at) steps_[at].end = std::max(steps_[at].end, steps_[at - 1].end);
  }

  // Whether some stretch passes both tests. What one start passes, every earlier one must; what one end passes, every
  // later one.
  template <class StartTest, class EndTest>
  bool hasOne(StartTest startsEarlyEnough, EndTest endsLateEnough) const {
    const auto beyond = std::ranges::partition_point(steps_, startsEarlyEnough, &Stretch::start);
    return beyond != steps_.begin() && endsLateEnough(std::prev(beyond)->end);
  }

 private:
  std::vector<Stretch> steps_;  // by start, each with the furthest end so far
};

}  // namespace quirela::DocumentStructureEstimator
