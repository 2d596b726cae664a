// Whether the glyphs of a row and of the lines around it really stand above and below each other, as in a fraction or
// a pair of limits. A superscript alone, a footnote mark or a word of the next row is no stack.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "estimator/Line.hpp"
#include "quirela/Geometry.hpp"

namespace quirela::DocumentStructureEstimator {

struct StackedUnits {
  std::vector<CGRect> boxes;

  size_t count() const { return boxes.size(); }

  bool operator==(const StackedUnits&) const = default;
};

// Reads the units of the head and then those of the tails, in their order, against the head's baseline and size.
StackedUnits stackedUnits(const Line& head, std::span<const Line* const> tails);

}  // namespace quirela::DocumentStructureEstimator
