// Sorted things fall into runs at the gaps between them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quirela::DocumentStructureEstimator {

// Cuts between every two neighbours for which `lieApart(earlier, later)` holds. No run is empty.
template <class Item, class Predicate>
std::vector<std::span<const Item>> runsOf(const std::vector<Item>& items, Predicate lieApart) {
  std::vector<std::span<const Item>> runs;
  size_t start = 0;
  for (size_t end = 1; end <= items.size(); ++end) {
    if (end < items.size() && !lieApart(items[end - 1], items[end])) continue;
    runs.push_back(std::span(items).subspan(start, end - start));
    start = end;
  }
  return runs;
}

}  // namespace quirela::DocumentStructureEstimator
