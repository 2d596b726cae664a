// A program that links SimulatedSystem.cpp gives the library its clock and random source: the library then reads the
// time that the program sets and draws bytes that follow from a seed, so that a run through its calls repeats to the
// byte. Only one thread may use them.
#pragma once

#include <cstdint>

#include "platform/Time.hpp"

namespace quirela::test::SimulatedSystem {

// From here on the clock reads `at`, and the random bytes are those that `seed` gives.
void start(Timestamp at, uint64_t seed);

void advance(int64_t milliseconds);

}  // namespace quirela::test::SimulatedSystem
