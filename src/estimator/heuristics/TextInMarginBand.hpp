// Not all that stands in a margin band is running matter: a column may start high on its page or reach low.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// The lines labelled `headerFooter` that belong to their page's text, ascending. There is one role for each line.
//
// Fails the call on a page that holds band lines and text rows against each other, or lines against the page to find
// their column, more than 2^25 times; the most that a real page asks is 432.
std::vector<size_t> textInMarginBand(std::span<const Line> lines, std::span<const LineRole> roles);

}  // namespace quirela::DocumentStructureEstimator
