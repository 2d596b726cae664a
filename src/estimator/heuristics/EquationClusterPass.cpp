/*
 * Tests a line's place and size in its column, and what it is already known to be, before it may
 * count as a loose piece.
 */
#include "estimator/heuristics/EquationClusterPass.hpp"

#include "estimator/heuristics/MarginBands.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

constexpr double widestPieceShare = 0.9;

// The line's centre decides, so one that merely overlaps a band's edge stays outside.
bool isInListingBand(const Line& line, const EquationClusterColumn& column) {
  return std::ranges::any_of(column.bands, [&](const PseudoCodeBand& band) { return band.contains(line.centerY()); });
}

}  // namespace

bool EquationClusterPass::isLoosePiece(size_t index, const Column& column, double leastIndent) const {
  const Line& line = lines[index];
  return column.indentOf(line) >= leastIndent && line.width() <= widestPieceShare * column.width() &&
         !line.stackedRow && isClearOfMargins(line) && !isInListingBand(line, column) && !isPageNumberLine(line) &&
         !facts.isCaptionOrHeading(index);
}

}  // namespace quirela::DocumentStructureEstimator
