// Some rules hold every line of a row against every other. On a page of text that is cheap, but a hostile page can pile
// tens of thousands of lines on one row, and would keep its host waiting for minutes. Such searches therefore count
// their steps, and find nothing more once they have used up a budget that no page of text comes near. Steps are counted
// rather than time, so that the result is the same on every machine.
#pragma once

#include <cstdint>

namespace quirela {

class SearchBudget {
 public:
  explicit SearchBudget(uint64_t steps) : stepsLeft_(steps) {}

  // Whether there were that many steps left. A refusal leaves none.
  bool spend(uint64_t steps) {
    const bool isAffordable = steps <= stepsLeft_;
    stepsLeft_ = isAffordable ? stepsLeft_ - steps : 0;
    return isAffordable;
  }

 private:
  uint64_t stepsLeft_;
};

}  // namespace quirela
