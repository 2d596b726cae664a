/*
 * Runs heuristics over groups of rows, each group standing for one page, and leaves the results in
 * the caller's lines. learnBands passes pointers to the lines, while markPieces moves the lines
 * themselves into a page and back.
 */
#include "estimator/lines/ReadingLinePasses.hpp"

#include <utility>
#include <vector>

#include "estimator/heuristics/EquationClusters.hpp"
#include "estimator/heuristics/StackedRows.hpp"

namespace quirela::ReadingLinePasses {

using namespace DocumentStructureEstimator;

MarginBands learnBands(std::span<Line> lines, PageGroups groups) {
  std::vector<std::vector<const Line*>> pages;
  pages.reserve(groups.size());
  for (const auto group : groups) pages.push_back(ReadingLineArgs::linesAt(group, lines));
  MarginBands bands = learnedMarginBands(pages);
  applyingLearnedBands(bands, lines);
  return bands;
}

void markPieces(std::span<Line> lines, PageGroups groups, double bodySize) {
  int64_t lastRowID = 0;
  int64_t lastClusterID = 0;
  std::vector<Line> page;
  for (const auto group : groups) {
    page.clear();
    // Moving empties the source line until the loop below puts it back, so a row named twice would
    // lose its contents.
    for (const int32_t row : group) page.push_back(std::move(lines[static_cast<size_t>(row)]));
    markStackedRows(page, lastRowID);
    markEquationClusters(page, bodySize, lastClusterID);
    for (size_t position = 0; position < group.size(); ++position) {
      lines[static_cast<size_t>(group[position])] = std::move(page[position]);
    }
  }
}

}  // namespace quirela::ReadingLinePasses
