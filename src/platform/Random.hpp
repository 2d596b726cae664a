#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/text/Text.hpp"

namespace quirela {

class RandomSource {
 public:
  virtual void fill(std::span<uint8_t> bytes) = 0;

 protected:
  ~RandomSource() = default;
};

// The operating system's source; safe from any thread.
RandomSource& systemRandom();

// Draws ahead from another source, so that a call that makes thousands of ids does not enter the kernel for each. It
// serves one call: bytes kept any longer would be shared with a forked process.
class BatchedRandom final : public RandomSource {
 public:
  explicit BatchedRandom(RandomSource& source) : source_(source) {}

  void fill(std::span<uint8_t> bytes) override;

 private:
  RandomSource& source_;
  std::array<uint8_t, 256> batch_{};
  size_t used_ = batch_.size();
};

// A version 4 UUID in lower case.
Text makeUuid(RandomSource& random);

}  // namespace quirela
