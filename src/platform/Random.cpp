#include "platform/Random.hpp"

#include <array>
#include <string>
#include <utility>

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
  // Groups of 4, 2, 2, 2 and 6 bytes, written in place: a merge makes one for each entry that it logs.
  std::string uuid(2 * bytes.size() + 4, '-');
  size_t next = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++next;
    uuid[next++] = hexadecimalDigits[bytes[i] >> 4];
    uuid[next++] = hexadecimalDigits[bytes[i] & 0xF];
  }
  return Text(std::move(uuid));
}

}  // namespace quirela
