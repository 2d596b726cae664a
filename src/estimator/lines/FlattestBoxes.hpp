// Finds the box that each of many points lies in, without holding every point against every box.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quirela/Geometry.hpp"

namespace quirela {

// For each point the flattest box that holds it, the first of equals. The upper and right edges of a box are outside
// it, so that a point between two boxes is in one of them. No point may be NaN.
std::vector<std::optional<size_t>> flattestBoxesHolding(std::span<const CGPoint> points, std::span<const CGRect> boxes);

}  // namespace quirela
