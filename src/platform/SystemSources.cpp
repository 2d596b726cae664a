// The clock and the random source of the system. They are alone in this file so that a test program can link its own
// in their place and run the library's calls as a simulation that each seed replays to the byte.

#include <sys/random.h>

#include <algorithm>
#include <chrono>

#include "platform/Failure.hpp"
#include "platform/Random.hpp"
#include "platform/Time.hpp"

namespace quirela {
namespace {

class SystemClock final : public Clock {
 public:
  Timestamp now() const override {
    namespace chrono = std::chrono;
    return {chrono::floor<chrono::milliseconds>(chrono::system_clock::now()).time_since_epoch().count()};
  }
};

class SystemRandom final : public RandomSource {
 public:
  void fill(std::span<uint8_t> bytes) override {
    constexpr size_t mostPerRequest = 256;
    while (!bytes.empty()) {
      const size_t length = std::min(bytes.size(), mostPerRequest);
      require(getentropy(bytes.data(), length) == 0, "the system has no random source");
      bytes = bytes.subspan(length);
    }
  }
};

}  // namespace

const Clock& systemClock() {
  static constinit const SystemClock clock;
  return clock;
}

RandomSource& systemRandom() {
  static constinit SystemRandom source;
  return source;
}

}  // namespace quirela
