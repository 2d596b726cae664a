#include "platform/Random.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>

#include "platform/Digests.hpp"
#include "platform/Failure.hpp"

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

void BatchedRandom::fill(std::span<uint8_t> bytes) {
  for (uint8_t& byte : bytes) {
    if (used_ == batch_.size()) {
      source_.fill(batch_);
      used_ = 0;
    }
    byte = batch_[used_++];
  }
}

Text makeUuid(RandomSource& random) {
  std::array<uint8_t, 16> bytes{};
  random.fill(bytes);
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the variant of RFC 4122
  std::string uuid = hexadecimal(bytes);
  for (const size_t position : {8, 13, 18, 23}) uuid.insert(position, 1, '-');
  return uuid;
}

}  // namespace quirela
