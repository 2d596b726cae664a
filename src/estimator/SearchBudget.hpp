// Some rules hold every line of a row against every other. On a page of text that is cheap, but a hostile page can pile
// tens of thousands of lines on one row, and would keep its host waiting for minutes. Such searches therefore count
// their steps against a budget that is at least a hundred times what the most crowded real page asks, and a search
// that would go beyond it fails the whole call rather than give a part of its answer. Steps are counted rather than
// time, so that the same call fails on every machine.
#pragma once

#include <cstdint>

#include "platform/Failure.hpp"

namespace quirela {

class SearchBudget {
 public:
  explicit SearchBudget(uint64_t steps) : stepsLeft_(steps) {}

  // Fails the call when there are not that many steps left.
  void spend(uint64_t steps) {
    require(steps <= stepsLeft_, "a search over one row ran out of steps");
    stepsLeft_ -= steps;
  }

 private:
  uint64_t stepsLeft_;
};

}  // namespace quirela
