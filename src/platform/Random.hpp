#pragma once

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

// A version 4 UUID in lower case.
Text makeUuid(RandomSource& random);

}  // namespace quirela
