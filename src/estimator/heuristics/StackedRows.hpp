// Text extraction splits a formula that is set on several levels into the prose row that carries it and short lines
// without words just above and below. A stacked row ties them together again.
#pragma once

#include <cstdint>
#include <span>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// Gives the members of each stacked row of one page group a common `stackedRow`, and makes all but the leftmost line on
// the row's baseline inline tails. `nextRowID` is the last id given out; it grows by one for each row. Marks that other
// lines already carry stay.
void markStackedRows(std::span<Line> lines, int64_t& nextRowID);

}  // namespace quirela::DocumentStructureEstimator
