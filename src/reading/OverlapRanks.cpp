/*
 * Finds the least rank among the ranges or boxes that meet a given one, using trees that the
 * constructors build and queries only read. One tree covers the points and gaps between the ends
 * and is climbed from the leaf of the query's low end; the other covers the items sorted by low
 * end and is searched over a run of leaves. BoxRanks keeps a RangeRanks at each tree node, so the
 * search across picks nodes and a search up within each yields the ranks.
 */
#include "reading/OverlapRanks.hpp"

#include <algorithm>
#include <limits>

namespace quirela::ReadingModeLayoutEngine {
namespace {

// Stands for no match, so a rank given by a caller has to be lower.
constexpr Rank none = std::numeric_limits<Rank>::max();

// A tree over `size` leaves keeps node n above nodes 2n and 2n + 1, and leaf i at node size + i.
template <class Visit>
void eachNodeCovering(size_t size, size_t first, size_t last, const Visit& visit) {
  // Visits nodes that together cover just the leaves [first, last). With size 4, first 1 and last
  // 4 it starts from nodes 5 and 8 and visits 5 (leaf 1), then moves up to 3 and 4, visits 3
  // (leaves 2 and 3) and stops.
  for (first += size, last += size; first < last; first /= 2, last /= 2) {
    if (first % 2 == 1) visit(first++);
    if (last % 2 == 1) visit(--last);
  }
}

template <class Visit>
void eachNodeAbove(size_t size, size_t leaf, const Visit& visit) {
  for (size_t node = size + leaf; node >= 1; node /= 2) visit(node);
}

std::vector<double> sortedEnds(const std::vector<RankedRange>& ranges) {
  std::vector<double> ends;
  ends.reserve(2 * ranges.size());
  for (const RankedRange& range : ranges) {
    ends.push_back(range.low);
    ends.push_back(range.high);
  }
  std::ranges::sort(ends);
  ends.erase(std::ranges::unique(ends).begin(), ends.end());
  return ends;
}

// The ends cut the line into points and gaps: slot 2i + 1 is end i, slot 2i the gap below it, and the last slot the
// gap above the highest end.
size_t slotCount(const std::vector<double>& ends) { return 2 * ends.size() + 1; }

// With ends 10 and 20, the point 10 gives slot 1, 15 gives slot 2, 20 gives slot 3 and 25 gives
// slot 4.
size_t slotOf(const std::vector<double>& ends, double point) {
  const auto at = std::ranges::lower_bound(ends, point);
  const auto index = static_cast<size_t>(at - ends.begin());
  return at != ends.end() && *at == point ? 2 * index + 1 : 2 * index;
}

// The ranges sorted by their low ends.
std::vector<RankedRange> byLowEnd(std::vector<RankedRange> ranges) {
  std::ranges::stable_sort(ranges, {}, &RankedRange::low);
  return ranges;
}

std::vector<double> lowEnds(const std::vector<RankedRange>& sorted) {
  std::vector<double> lows;
  lows.reserve(sorted.size());
  for (const RankedRange& range : sorted) lows.push_back(range.low);
  return lows;
}

// The leaves of a tree over `lows` whose low end lies in (low, high].
std::pair<size_t, size_t> startingIn(const std::vector<double>& lows, double low, double high) {
  // A range that starts right at `low` is left out here, as it holds `low` and the other tree
  // finds it. Lows 10, 20 and 30 with (10, 30] give the leaves [1, 3).
  return {static_cast<size_t>(std::ranges::upper_bound(lows, low) - lows.begin()),
          static_cast<size_t>(std::ranges::upper_bound(lows, high) - lows.begin())};
}

std::vector<RankedRange> acrossOf(const std::vector<RankedBox>& boxes) {
  std::vector<RankedRange> across;
  across.reserve(boxes.size());
  for (const RankedBox& box : boxes) across.push_back(box.across);
  return across;
}

RankedRange upOf(const RankedBox& box) { return {box.bottom, box.top, box.across.rank}; }

}  // namespace

RangeRanks::RangeRanks(const std::vector<RankedRange>& ranges) {
  if (ranges.empty()) return;
  ends_ = sortedEnds(ranges);
  const size_t slots = slotCount(ends_);
  holding_.assign(2 * slots, none);
  for (const RankedRange& range : ranges) {
    // The range is closed, so the slot of its high end belongs to it, hence the + 1. The rank is
    // stored at the covering nodes alone; a query meets it by climbing from any leaf below them.
    eachNodeCovering(slots, slotOf(ends_, range.low), slotOf(ends_, range.high) + 1,
                     [&](size_t node) { holding_[node] = std::min(holding_[node], range.rank); });
  }
  const std::vector<RankedRange> sorted = byLowEnd(ranges);
  lows_ = lowEnds(sorted);
  const size_t size = sorted.size();
  startingIn_.assign(2 * size, none);
  for (size_t leaf = 0; leaf < size; ++leaf) startingIn_[size + leaf] = sorted[leaf].rank;
  // Runs downwards so that both children are filled before their parent. A single range sits at
  // node 1 itself, and the loop does not run.
  for (size_t node = size - 1; node >= 1; --node) {
    startingIn_[node] = std::min(startingIn_[2 * node], startingIn_[2 * node + 1]);
  }
}

std::optional<Rank> RangeRanks::leastMeeting(double low, double high) const {
  // Without ranges the trees have no nodes to index.
  if (ends_.empty()) return std::nullopt;
  Rank least = none;
  eachNodeAbove(slotCount(ends_), slotOf(ends_, low), [&](size_t node) { least = std::min(least, holding_[node]); });
  const auto [first, last] = startingIn(lows_, low, high);
  eachNodeCovering(lows_.size(), first, last, [&](size_t node) { least = std::min(least, startingIn_[node]); });
  return least == none ? std::nullopt : std::optional(least);
}

BoxRanks::BoxRanks(const std::vector<RankedBox>& boxes) {
  if (boxes.empty()) return;
  ends_ = sortedEnds(acrossOf(boxes));
  const size_t slots = slotCount(ends_);
  std::vector<std::vector<RankedRange>> holding(2 * slots);
  for (const RankedBox& box : boxes) {
    eachNodeCovering(slots, slotOf(ends_, box.across.low), slotOf(ends_, box.across.high) + 1,
                     [&](size_t node) { holding[node].push_back(upOf(box)); });
  }
  // Nodes without boxes, node 0 among them, still get an empty RangeRanks, so that the node number
  // serves as the index.
  holdingGroups_.reserve(holding.size());
  for (const auto& group : holding) holdingGroups_.emplace_back(group);

  std::vector<RankedBox> sorted = boxes;
  std::ranges::stable_sort(sorted, {}, [](const RankedBox& box) { return box.across.low; });
  lows_.reserve(sorted.size());
  for (const RankedBox& box : sorted) lows_.push_back(box.across.low);
  const size_t size = sorted.size();
  std::vector<std::vector<RankedRange>> startingIn(2 * size);
  for (size_t leaf = 0; leaf < size; ++leaf) startingIn[size + leaf] = {upOf(sorted[leaf])};
  // A node's group repeats the boxes of both children, so a box is stored again at each level
  // above its leaf. In return a query can take a whole run of boxes from a few groups.
  for (size_t node = size - 1; node >= 1; --node) {
    startingIn[node] = startingIn[2 * node];
    startingIn[node].insert(startingIn[node].end(), startingIn[2 * node + 1].begin(), startingIn[2 * node + 1].end());
  }
  startingInGroups_.reserve(startingIn.size());
  for (const auto& group : startingIn) startingInGroups_.emplace_back(group);
}

std::optional<Rank> BoxRanks::leastMeeting(double left, double right, double bottom, double top) const {
  if (ends_.empty()) return std::nullopt;
  Rank least = none;
  const auto takeFrom = [&](const RangeRanks& group) {
    if (const auto rank = group.leastMeeting(bottom, top)) least = std::min(least, *rank);
  };
  eachNodeAbove(slotCount(ends_), slotOf(ends_, left), [&](size_t node) { takeFrom(holdingGroups_[node]); });
  const auto [first, last] = startingIn(lows_, left, right);
  eachNodeCovering(lows_.size(), first, last, [&](size_t node) { takeFrom(startingInGroups_[node]); });
  return least == none ? std::nullopt : std::optional(least);
}

}  // namespace quirela::ReadingModeLayoutEngine
