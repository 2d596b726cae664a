#include "ink/ULID.hpp"

#include <algorithm>
#include <string_view>

namespace quirela::ULID {
namespace {

constexpr int digitBits = 5;
constexpr int timeBits = 48;
constexpr int leadingZeroBits = 2;

// Big-endian, wrapping around.
void increment(RandomPart& number) {
  for (auto byte = number.rbegin(); byte != number.rend(); ++byte) {
    if (++*byte != 0) return;
  }
}

}  // namespace

Text encode(uint64_t millis, const RandomPart& random) {
  Text id;
  id.reserve(idLength);
  uint32_t pending = 0;
  int pendingBits = leadingZeroBits;
  const auto append = [&](uint8_t byte) {
    pending = pending << 8 | byte;
    for (pendingBits += 8; pendingBits >= digitBits; pendingBits -= digitBits) {
      id += alphabet.substr((pending >> (pendingBits - digitBits)) % alphabet.size(), 1);
    }
  };
  for (int shift = timeBits - 8; shift >= 0; shift -= 8) append(static_cast<uint8_t>(millis >> shift));
  for (const uint8_t byte : random) append(byte);
  return id;
}

uint64_t millisOf(std::string_view id) {
  constexpr size_t timeDigits = (timeBits + leadingZeroBits) / digitBits;
  uint64_t millis = 0;
  for (const char digit : id.substr(0, timeDigits)) millis = millis << digitBits | alphabet.find(digit);
  return millis;
}

uint64_t Generator::clockMillis() const {
  return static_cast<uint64_t>(std::max<int64_t>(clock_.now().milliseconds, 0));
}

Text Generator::make() {
  // The clock is read under the lock, or a thread that waited for it would take the generator back in time.
  const std::lock_guard guard(lock_);
  const auto millis = std::max(clockMillis(), floorMillis_);
  if (millis == lastMillis_) {
    increment(lastRandom_);
  } else {
    random_.fill(lastRandom_);
  }
  lastMillis_ = millis;
  return encode(millis, lastRandom_);
}

void Generator::continueFrom(uint64_t millis) {
  const std::lock_guard guard(lock_);
  if (millis <= floorMillis_ || millis - std::min(millis, clockMillis()) > mostMillisAheadOfTheClock) return;
  floorMillis_ = millis;
  // Ids of that time count up from the last one made.
  if (millis > lastMillis_) lastMillis_ = millis;
}

}  // namespace quirela::ULID
