// Running heads and feet that the host took for text or headings give themselves away by repeating from page to page.
// There is one role for each line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// The lines that are running matter and not yet labelled `headerFooter`, ascending.
std::vector<size_t> runningMatter(std::span<const Line> lines, std::span<const LineRole> roles, int64_t pageCount);

// The headings that repeat on so many pages that they are running titles, ascending.
std::vector<size_t> demotedRunningTitles(std::span<const Line> lines, std::span<const LineRole> roles,
                                         int64_t pageCount);

}  // namespace quirela::DocumentStructureEstimator
