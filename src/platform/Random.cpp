#include "platform/Random.hpp"

#include <array>

#include "platform/Digests.hpp"

namespace quirela {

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
  return Text(std::move(uuid));
}

}  // namespace quirela
