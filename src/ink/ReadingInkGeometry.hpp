#pragma once

#include <cstdint>
#include <limits>

#include "platform/Digests.hpp"
#include "platform/text/Text.hpp"

namespace quirela::ReadingInkGeometry {

// The number of the bucket that holds the ink of the block with this id: FNV-1a, kept from being negative.
constexpr int64_t fnv1a(TextView text) {
  return static_cast<int64_t>(fnv1a64(text.bytes()) & std::numeric_limits<int64_t>::max());
}

}  // namespace quirela::ReadingInkGeometry
