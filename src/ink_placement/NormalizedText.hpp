// A text in window form: without the spaces and dashes that change whenever lines are broken or joined differently.
// An "index" counts the units of the text as it was given, a "position" the units that are kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ink/ReadingInkTextWindow.hpp"
#include "ink_placement/LineJoinBasis.hpp"

namespace quirela::InkPlacementResolver {

struct NormalizedText {
  std::u16string units;
  std::vector<uint32_t> keptIndex;  // of each position

  explicit NormalizedText(std::u16string_view raw) {
    units.reserve(raw.size());
    keptIndex.reserve(raw.size());
    for (uint32_t index = 0; index < raw.size(); ++index) {
      if (ReadingInkTextWindow::isRemoved(raw[index])) continue;
      units += raw[index];
      keptIndex.push_back(index);
    }
  }

  int64_t size() const { return std::ssize(units); }

  // These take any index, also one outside the text.
  int64_t keptBefore(int64_t index) const {
    return std::lower_bound(keptIndex.begin(), keptIndex.end(), index) - keptIndex.begin();
  }
  UnitRange positions(UnitRange indexes) const { return {keptBefore(indexes.start), keptBefore(indexes.end)}; }
  // Of the first kept unit at or after the index, else of the last one.
  int64_t position(int64_t index) const { return std::max<int64_t>(std::min(keptBefore(index), size() - 1), 0); }

  // Visits the positions at which a window that is not empty occurs, overlapping ones too, until `isEnough` says so.
  template <class Test>
  bool anyOccurrence(std::u16string_view window, Test isEnough) const {
    for (size_t found = units.find(window); found != units.npos; found = units.find(window, found + 1)) {
      if (isEnough(static_cast<int64_t>(found))) return true;
    }
    return false;
  }

  int countUpToTwo(std::u16string_view window) const {
    int count = 0;
    anyOccurrence(window, [&](int64_t) { return ++count == 2; });
    return count;
  }
};

}  // namespace quirela::InkPlacementResolver
