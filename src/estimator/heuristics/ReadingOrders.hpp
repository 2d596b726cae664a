// Text extraction scatters the lines of a displayed formula and stores the small pieces of a row apart from it. Each
// order here repairs one of the two and moves nothing else. Both give a permutation of the positions in `lines`.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// Reads each equation cluster whole at the place of its first member, after those lines of its column that stand above
// it but were stored among its members.
std::vector<size_t> equationClusterOrder(std::span<const Line* const> lines);

// Reads the inline tails of a row right after it: from left to right, and from the top down where they stand above one
// another.
std::vector<size_t> inlineTailOrder(std::span<const Line* const> lines);

}  // namespace quirela::DocumentStructureEstimator
