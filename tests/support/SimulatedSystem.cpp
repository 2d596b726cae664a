/*
 * Backs the library's clock and random source with two shared variables: start() sets both, and
 * time then stands still until advance().
 */
#include "support/SimulatedSystem.hpp"

#include <random>

#include "platform/Random.hpp"

namespace quirela {
namespace {

Timestamp simulatedNow;
std::mt19937_64 simulatedBytes;

class SimulatedClock final : public Clock {
 public:
  Timestamp now() const override { return simulatedNow; }
};

class SimulatedRandom final : public RandomSource {
 public:
  void fill(std::span<uint8_t> bytes) override {
    // Each byte takes the low eight bits of its own draw, so filling 3 bytes and then 5 gives the
    // same bytes as filling 8 at once.
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(simulatedBytes());
  }
};

}  // namespace

// In place of the system's, which the linker then leaves out.
const Clock& systemClock() {
  static constinit const SimulatedClock clock;
  return clock;
}

RandomSource& systemRandom() {
  static constinit SimulatedRandom source;
  return source;
}

namespace test::SimulatedSystem {

void start(Timestamp at, uint64_t seed) {
  simulatedNow = at;
  simulatedBytes.seed(seed);
}

// A negative count turns the clock back.
void advance(int64_t milliseconds) { simulatedNow.milliseconds += milliseconds; }

}  // namespace test::SimulatedSystem
}  // namespace quirela
