#pragma once

#include "platform/Random.hpp"
#include "platform/Time.hpp"

namespace quirela {

// All that a change takes from the outside world: one reading of the clock, which stamps everything the change
// touches, and a source of new ids.
struct Occasion {
  Timestamp now;
  RandomSource& random;

  static Occasion present() { return {systemClock().now(), systemRandom()}; }

  Text newId() const { return makeUuid(random); }
};

}  // namespace quirela
