// The random source of the system. It is alone in its file, as the clock is in its own, so that a test program can
// link its own source in its place, or its own clock beside this one.

#include <sys/random.h>

#include <algorithm>

#include "platform/Failure.hpp"
#include "platform/Random.hpp"

namespace quirela {
namespace {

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

RandomSource& systemRandom() {
  static constinit SystemRandom source;
  return source;
}

}  // namespace quirela
