#include "estimator/heuristics/HeightIndex.hpp"

#include <algorithm>
#include <utility>

#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureEstimator {

HeightIndex::HeightIndex(std::span<const Line> lines, std::vector<size_t> indices, HeightOf heightOf)
    : indices_(std::move(indices)) {
  stableSortBy(indices_, [&](size_t index) { return heightOf(lines[index]); });
  heights_.reserve(indices_.size());
  for (const size_t index : indices_) heights_.push_back(heightOf(lines[index]));
}

std::span<const size_t> HeightIndex::offsetFrom(double origin, double least, double most) const {
  const auto isBelow = [&](double height) { return height - origin < least; };
  const auto isWithin = [&](double height) { return height - origin >= least && height - origin <= most; };
  const auto first = std::ranges::partition_point(heights_, isBelow);
  const auto last = std::find_if_not(first, heights_.end(), isWithin);
  return all().subspan(static_cast<size_t>(first - heights_.begin()), static_cast<size_t>(last - first));
}

std::vector<size_t> inStoredOrder(std::span<const size_t> indices) {
  std::vector<size_t> ordered(indices.begin(), indices.end());
  stableSortBy(ordered);
  return ordered;
}

}  // namespace quirela::DocumentStructureEstimator
