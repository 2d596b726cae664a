// The first of many ranked boxes that meet a given one, in logarithmic time rather than by trying each box.
//
// Two closed ranges meet when one holds the low end of the other, or starts after that end and no later than the
// other's high end. So the ranges that meet [low, high] are those that hold `low`, which a tree over the ends of the
// ranges finds by the one point, and those whose low end lies in (low, high], a run of the ranges sorted by their low
// ends. Boxes meet when their ranges meet across and up: the same two searches across each yield a few groups of boxes,
// and within each group the same two searches up.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quirela::ReadingModeLayoutEngine {

// Ranks are indices that the caller gives its items; the least that meets wins.
using Rank = uint32_t;

struct RankedRange {
  double low;
  double high;
  Rank rank;
};

// Ranges with low <= high.
class RangeRanks {
 public:
  explicit RangeRanks(const std::vector<RankedRange>& ranges);

  // The least rank of a range that meets [low, high], where low <= high.
  std::optional<Rank> leastMeeting(double low, double high) const;

 private:
  std::vector<double> ends_;      // every low and high end, sorted, each once
  std::vector<Rank> holding_;     // a tree over the points and gaps of `ends_`: the least rank that holds each
  std::vector<double> lows_;      // the low ends, sorted
  std::vector<Rank> startingIn_;  // a tree over `lows_` in that order: the least rank of a run of them
};

struct RankedBox {
  RankedRange across;
  double bottom;
  double top;
};

// Boxes with left <= right and bottom <= top.
class BoxRanks {
 public:
  explicit BoxRanks(const std::vector<RankedBox>& boxes);

  std::optional<Rank> leastMeeting(double left, double right, double bottom, double top) const;

 private:
  // Each group is a node of one of the trees across, and keeps the ranges up of its boxes.
  std::vector<double> ends_;
  std::vector<RangeRanks> holdingGroups_;  // by node of a tree over the points and gaps of `ends_`
  std::vector<double> lows_;
  std::vector<RangeRanks> startingInGroups_;  // by node of a tree over `lows_`
};

}  // namespace quirela::ReadingModeLayoutEngine
