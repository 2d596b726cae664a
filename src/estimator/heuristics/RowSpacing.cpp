/*
 * Learns how far apart body rows of one type size usually stand. The constructor sorts the gaps
 * between successive paragraph rows by size and keeps a median for each size with enough of them;
 * other sizes stay without a value until setUsualGap gives them one.
 */
#include "estimator/heuristics/RowSpacing.hpp"

#include <cmath>

#include "estimator/heuristics/RowGeometry.hpp"
#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr size_t fewestGaps = 5;

bool isNextRowOfOneSize(const Line& previous, const Line& line) {
  return previous.fontSize == line.fontSize && previous.top() > line.top() && horizontalOverlap(previous, line) > 0 &&
         canMerge(line, &previous);
}

}  // namespace

RowSpacing::RowSpacing(std::span<const Line> lines, std::span<const LineRole> roles,
                       const std::vector<bool>& inReferenceList) {
  std::map<double, std::vector<double>> gapsOfSize;
  const Line* previous = nullptr;
  for (size_t index = 0; index < lines.size(); ++index) {
    const Line& line = lines[index];
    if (roles[index] != LineRole::paragraph || inReferenceList[index]) {
      // A line of another kind breaks the chain, so no gap is measured across it; an inline tail
      // is merely stepped over.
      previous = nullptr;
    } else if (!line.isInlineTail) {
      if (previous && isNextRowOfOneSize(*previous, line)) gapsOfSize[line.fontSize].push_back(rowGap(*previous, line));
      previous = &line;
    }
  }
  for (auto& [size, gaps] : gapsOfSize) {
    if (gaps.size() < fewestGaps) continue;
    stableSortBy(gaps);
    // With six gaps this is the fourth smallest, so a few wide breaks hardly shift it.
    setUsualGap(size, gaps[gaps.size() / 2]);
  }
}

std::optional<double> RowSpacing::usualGap(double size) const {
  // NaN has no place in the map's ordering, so it is turned away before any lookup.
  if (std::isnan(size) || !usualGaps_.contains(size)) return std::nullopt;
  return usualGaps_.at(size);
}

void RowSpacing::setUsualGap(double size, double gap) {
  if (!std::isnan(size)) usualGaps_[size] = gap;
}

}  // namespace quirela::DocumentStructureEstimator
