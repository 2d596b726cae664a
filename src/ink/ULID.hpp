// Stroke ids: 48 bits of milliseconds and 80 random bits, in 26 digits of Crockford's base 32. Later ids sort after
// earlier ones, and ids from different devices do not collide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/Random.hpp"
#include "platform/Time.hpp"
#include "platform/text/Text.hpp"

namespace quirela::ULID {

using RandomPart = std::array<uint8_t, 10>;

inline constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr size_t idLength = 26;

// A stroke known at a time further ahead of this clock than this comes from a clock that is wrong or a file that lies.
// Following it would stamp every id this process makes from then on with that time, so that this device's edits would
// beat the edits that other devices make after them.
inline constexpr uint64_t mostMillisAheadOfTheClock = 60'000;

Text encode(uint64_t millis, const RandomPart& random);

// The milliseconds that the first ten digits of an id in this form give.
uint64_t millisOf(std::string_view id);

// May be shared between threads.
class Generator {
 public:
  Generator(const Clock& clock, RandomSource& random) : clock_(clock), random_(random) {}

  // Within one millisecond each id is the one before it plus one.
  Text make();

  // The ids made from now on are of time `millis` at the least, counting up from the last one made, so that they sort
  // after an id that was given that time ahead of the clock. A time more than a minute ahead of the clock is ignored.
  void continueFrom(uint64_t millis);

 private:
  uint64_t clockMillis() const;

  const Clock& clock_;
  RandomSource& random_;
  std::mutex lock_;
  uint64_t lastMillis_ = 0;
  uint64_t floorMillis_ = 0;  // the least time of the ids made from now on
  RandomPart lastRandom_{};
};

// The one generator of the process.
Generator& systemGenerator();

}  // namespace quirela::ULID
