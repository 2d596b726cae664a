// The equation-cluster pass divides a page into its text columns and decides, column by column, which lines are
// pseudo-code, which are pieces of a row of prose, and which together form one displayed formula.
#pragma once

#include <cstdint>
#include <span>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// Runs the pass over one page group whose stacked rows are marked, and writes `columnIndent`, `columnWidth`,
// `verbatimRun`, `isInlineTail`, `ownerRow` and `equationCluster`. `nextClusterID` is the last id given out; it grows
// by one for each cluster. A group in which no column can be made out is left as it is.
void markEquationClusters(std::span<Line> lines, double bodySize, int64_t& nextClusterID);

}  // namespace quirela::DocumentStructureEstimator
