// The answer that a search of boxes must give, found the plain way.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/Extents.hpp"

namespace quirela::test {

// The index of the first box that holds `inner`, edges included, found by trying each box in turn.
inline std::optional<size_t> firstByTrying(std::span<const Extents> boxes, const Extents& inner) {
  for (size_t index = 0; index < boxes.size(); ++index) {
    const Extents& box = boxes[index];
    if (box.left <= inner.left && box.bottom <= inner.bottom && inner.right <= box.right && inner.top <= box.top) {
      return index;
    }
  }
  return std::nullopt;
}

}  // namespace quirela::test
