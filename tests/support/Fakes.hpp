// A clock and a random source that do the same on every run.
#pragma once

#include <cstdint>
#include <random>

#include "platform/Random.hpp"
#include "platform/Time.hpp"

namespace quirela::test {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::string_view start = "2025-01-01T00:00:00Z") : now_(parseDate(start).value()) {}

  Timestamp now() const override { return now_; }
  void advance(int64_t milliseconds) { now_.milliseconds += milliseconds; }

 private:
  Timestamp now_;
};

class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(uint64_t seed = 1) : engine_(seed) {}

  void fill(std::span<uint8_t> bytes) override {
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(engine_());
  }

  // A number from 0 to `bound` - 1.
  size_t below(size_t bound) { return engine_() % bound; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace quirela::test
