#include "estimator/heuristics/HeightIndex.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// The budget has a part for any page, and a part that grows with the page's text. The most that a page of the test
// corpus spends is 17,578, about a thousandth of the part for any page: only rows piled by the thousand on one height
// reach it, and the call then fails.
constexpr uint64_t lengthAlwaysAllowed = uint64_t{1} << 24;
constexpr uint64_t readingsOfEachLine = 64;

}  // namespace

HeightIndex::HeightIndex(std::span<const Line> lines, std::vector<size_t> indices, HeightOf heightOf)
    : indices_(std::move(indices)) {
  stableSortBy(indices_, [&](size_t index) { return heightOf(lines[index]); });
  heights_.reserve(indices_.size());
  lengths_.reserve(indices_.size());
  for (const size_t index : indices_) {
    heights_.push_back(heightOf(lines[index]));
    lengths_.push_back(lines[index].text.byteCount() + 1);
  }
  budget_ = SearchBudget(lengthAlwaysAllowed + readingsOfEachLine * std::reduce(lengths_.begin(), lengths_.end()));
}

std::span<const size_t> HeightIndex::offsetFrom(double origin, double least, double most) const {
  const auto isBelow = [&](double height) { return height - origin < least; };
  const auto isWithin = [&](double height) { return height - origin >= least && height - origin <= most; };
  const auto first = static_cast<size_t>(std::ranges::partition_point(heights_, isBelow) - heights_.begin());
  size_t end = first;
  for (; end < heights_.size() && isWithin(heights_[end]); ++end) budget_.spend(lengths_[end]);
  return all().subspan(first, end - first);
}

std::vector<size_t> inStoredOrder(std::span<const size_t> indices) {
  std::vector<size_t> ordered(indices.begin(), indices.end());
  stableSortBy(ordered);
  return ordered;
}

}  // namespace quirela::DocumentStructureEstimator
