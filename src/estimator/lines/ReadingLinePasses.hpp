// The two passes that write their verdicts into the lines. The groups name existing rows, each at most once.
#pragma once

#include <span>

#include "estimator/Line.hpp"
#include "estimator/heuristics/MarginBands.hpp"
#include "estimator/lines/ReadingLineArgs.hpp"

namespace quirela::ReadingLinePasses {

using DocumentStructureEstimator::Line;
using PageGroups = std::span<const ReadingLineArgs::Numbers>;

// Learns from the groups alone, and applies what it learned to every line.
DocumentStructureEstimator::MarginBands learnBands(std::span<Line> lines, PageGroups groups);

// The ids of stacked rows and of equation clusters start at 1 and run on across the groups. Marks of earlier calls
// stay.
void markPieces(std::span<Line> lines, PageGroups groups, double bodySize);

}  // namespace quirela::ReadingLinePasses
