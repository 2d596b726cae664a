// A loose tail is read after the row that owns it: the one that its marks name, or else the one that it stands in.
#include "estimator/heuristics/ReadingOrders.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "estimator/heuristics/ColumnEdges.hpp"
#include "estimator/heuristics/RowLevel.hpp"
#include "platform/Lookup.hpp"
#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using Lines = std::span<const Line* const>;

// How far a tail's box may stand out above its owner's, in the tail's size.
constexpr double tailOvershootEms = 0.5;
// Tails that start within this many of the owner's sizes stand above one another.
constexpr double stackWidthEms = 0.5;

bool isLooseTail(const Line& line) { return line.isInlineTail && !line.equationCluster && !line.tocRow; }

// From the first known unit to the last, or the box when there is none.
std::pair<double, double> inkExtent(const Line& line) {
  const auto isKnown = [](const UnitGeometry& unit) { return unit.isKnown(); };
  const auto first = std::ranges::find_if(line.units, isKnown);
  if (first == line.units.end()) return {line.left(), line.right()};
  const auto last = std::find_if(line.units.rbegin(), line.units.rend(), isKnown);
  return {first->x0, std::max(first->x1, last->x1)};
}

// Finds, from a position on, the first value that is at most a bound, by descending a tree of minima. NaN stands for
// a value that can be at most any bound.
class FirstAtMost {
 public:
  explicit FirstAtMost(const std::vector<double>& values) : count_(values.size()) {
    while (leaves_ < count_) leaves_ *= 2;
    minima_.assign(2 * leaves_, std::numeric_limits<double>::infinity());
    for (size_t i = 0; i < count_; ++i) {
      minima_[leaves_ + i] = std::isnan(values[i]) ? -std::numeric_limits<double>::infinity() : values[i];
    }
    for (size_t node = leaves_ - 1; node > 0; --node)
      minima_[node] = std::min(minima_[2 * node], minima_[2 * node + 1]);
  }

  std::optional<size_t> from(size_t first, double bound) const { return find(1, 0, leaves_, first, bound); }

 private:
  std::optional<size_t> find(size_t node, size_t low, size_t high, size_t first, double bound) const {
    if (high <= first || low >= count_ || !(minima_[node] <= bound)) return std::nullopt;
    if (high - low == 1) return low;
    const size_t middle = low + (high - low) / 2;
    if (const auto found = find(2 * node, low, middle, first, bound)) return found;
    return find(2 * node + 1, middle, high, first, bound);
  }

  size_t count_;
  size_t leaves_ = 1;
  std::vector<double> minima_;
};

// A script of a row reaches at most this far from its baseline, in the row's size (`RowLevel::reachesScriptAt`).
constexpr double reachAboveEms = -RowLevel::lowestScriptEms;
constexpr double reachBelowEms = RowLevel::highestScriptEms;
// The trees bound the reach of each row a little loosely, so that rounding never hides one; every row they give is
// tested exactly.
constexpr double reachSlack = 1e-9;

double loosely(double value, double scale) { return value + reachSlack * (std::abs(value) + std::abs(scale)); }

// The lines that can own a tail. None of them is a loose tail itself.
//
// A tail's owner is the nearest of the rows that fit it, the first of equals. Rows are held in the order of the height
// that a fit measures, so that the search starts at the nearest and stops at the first that fits: a tree over that
// order skips the rows that cannot reach the tail.
class Owners {
 public:
  explicit Owners(Lines lines) : lines_(lines) {
    std::vector<size_t> rows;
    for (size_t index = 0; index < lines.size(); ++index) {
      const Line& line = *lines[index];
      if (isLooseTail(line)) continue;
      if (line.stackedRow && !line.isInlineTail) stackedRowHeads_.try_emplace(*line.stackedRow, index);
      if (line.ownerRow) namedOwners_.try_emplace(*line.ownerRow, index);
      if (!line.verbatimRun) rows.push_back(index);
    }
    indexByTop(rows);
    indexByBaseline(rows);
  }

  std::optional<size_t> ownerOf(const Line& tail) const {
    if (tail.stackedRow) return lookUp(stackedRowHeads_, *tail.stackedRow);
    if (const auto named = tail.ownerRow ? lookUp(namedOwners_, *tail.ownerRow) : std::nullopt) return named;
    if (const auto byBox = inlineTailBoxOwner(tail)) return byBox;
    return tail.baseline ? inlineTailBaselineOwner(tail, *tail.baseline) : std::nullopt;
  }

 private:
  bool standsBefore(const Line& row, const Line& tail) const {
    return row.left() <= tail.left() && sharesColumnEdge(row, tail);
  }

  void indexByTop(std::vector<size_t> rows) {
    std::erase_if(rows, [&](size_t index) { return std::isnan(lines_[index]->top()); });
    stableSortBy(rows, [&](size_t index) { return lines_[index]->top(); });
    std::vector<double> bottoms;
    for (const size_t index : rows) bottoms.push_back(lines_[index]->bottom());
    byTop_ = std::move(rows);
    bottomsByTop_.emplace(bottoms);
  }

  void indexByBaseline(std::vector<size_t> rows) {
    std::erase_if(rows, [&](size_t index) {
      const auto level = RowLevel::of(*lines_[index]);
      return !level || std::isnan(level->baseline);
    });
    stableSortBy(rows, [&](size_t index) { return *lines_[index]->baseline; });
    std::vector<double> lowestReached;
    std::vector<double> highestReachedDownward;  // negated, and from the top down
    for (const size_t index : rows) {
      const RowLevel level = *RowLevel::of(*lines_[index]);
      lowestReached.push_back(-loosely(-(level.baseline - reachAboveEms * level.size), level.size));
      highestReachedDownward.push_back(-loosely(level.baseline + reachBelowEms * level.size, level.size));
    }
    std::ranges::reverse(highestReachedDownward);
    byBaseline_ = std::move(rows);
    reachFromBelow_.emplace(lowestReached);
    reachFromAbove_.emplace(highestReachedDownward);
  }

  // The row whose top is nearest above the tail's middle, among those that reach down to it.
  std::optional<size_t> inlineTailBoxOwner(const Line& tail) const {
    const double middle = tail.centerY();
    const auto distanceOf = [&](size_t index) { return lines_[index]->top() - tail.top(); };
    const auto isBelowTheTail = [&](size_t index) {
      return !(lines_[index]->top() >= middle && distanceOf(index) >= -tailOvershootEms * tail.fontSize);
    };
    NearestRow nearest;
    std::optional<double> nearestDistance;
    for (auto position = bottomsByTop_->from(
             static_cast<size_t>(std::ranges::partition_point(byTop_, isBelowTheTail) - byTop_.begin()), middle);
         position; position = bottomsByTop_->from(*position + 1, middle)) {
      const size_t index = byTop_[*position];
      const double distance = distanceOf(index);
      if (nearestDistance && distance > *nearestDistance) break;
      const Line& row = *lines_[index];
      if (!(row.bottom() <= middle) || !standsBefore(row, tail)) continue;
      nearestDistance = distance;
      offerInOrder(nearest, index, distance);
    }
    return nearest.index();
  }

  // The row whose baseline is nearest the tail's, among those whose scripts reach it and that have no glyph under it.
  std::optional<size_t> inlineTailBaselineOwner(const Line& tail, double baseline) const {
    if (std::isnan(baseline)) return std::nullopt;
    const auto ink = inkExtent(tail);
    const auto fits = [&](size_t index) {
      const Line& row = *lines_[index];
      const auto level = RowLevel::of(row);
      return standsBefore(row, tail) && level->reachesScriptAt(baseline) &&
             !level->isOccupiedBy(row, ink.first, ink.second);
    };
    const auto distanceOf = [&](size_t index) { return RowLevel::of(*lines_[index])->distanceTo(baseline); };
    const size_t count = byBaseline_.size();
    const auto firstAbove = static_cast<size_t>(
        std::ranges::partition_point(byBaseline_, [&](size_t index) { return *lines_[index]->baseline < baseline; }) -
        byBaseline_.begin());
    const double upper = loosely(baseline, 0);
    const double lower = -loosely(-baseline, 0);
    // Positions from the baseline up, and from it down (counted from the top), that can reach it.
    const auto nextUp = [&](size_t from) { return reachFromBelow_->from(from, upper); };
    const auto nextDown = [&](size_t from) { return reachFromAbove_->from(from, -lower); };
    std::optional<size_t> up = nextUp(firstAbove);
    std::optional<size_t> down = nextDown(count - firstAbove);
    const auto downIndex = [&] { return byBaseline_[count - 1 - *down]; };

    NearestRow nearest;
    std::optional<double> nearestDistance;
    while (up || down) {
      const bool goesUp = up && (!down || !(distanceOf(downIndex()) < distanceOf(byBaseline_[*up])));
      const size_t index = goesUp ? byBaseline_[*up] : downIndex();
      const double distance = distanceOf(index);
      if (nearestDistance && distance > *nearestDistance) break;
      if (goesUp) {
        up = nextUp(*up + 1);
      } else {
        down = nextDown(*down + 1);
      }
      if (!fits(index)) continue;
      nearestDistance = distance;
      offerInOrder(nearest, index, distance);
    }
    return nearest.index();
  }

  // Rows come here nearest first, and those at one distance in any order: the first of them in the page wins.
  static void offerInOrder(NearestRow& nearest, size_t index, double distance) {
    if (!nearest.index() || index < *nearest.index()) nearest = NearestRow();
    nearest.offer(index, distance);
  }

  Lines lines_;
  std::map<int64_t, size_t> stackedRowHeads_;
  std::map<int64_t, size_t> namedOwners_;
  std::vector<size_t> byTop_;
  std::optional<FirstAtMost> bottomsByTop_;
  std::vector<size_t> byBaseline_;
  std::optional<FirstAtMost> reachFromBelow_;  // the lowest baseline that each row's scripts reach
  std::optional<FirstAtMost> reachFromAbove_;  // the highest, negated, in the order from the top down
};

struct Tail {
  size_t index = 0;
  double start = 0;
  std::optional<double> baseline;
};

enum class Tier : uint8_t { raised, level, lowered };

// Raised pieces and lowered ones are each read from the top down; the level ones between them all count as equal.
std::pair<Tier, double> stackPosition(const Tail& tail, const RowLevel& row) {
  if (tail.baseline > row.baseline + row.tolerance()) return {Tier::raised, -*tail.baseline};
  if (tail.baseline && *tail.baseline < row.baseline - row.tolerance()) return {Tier::lowered, -*tail.baseline};
  return {Tier::level, 0};
}

// `tails` come in their stored order, which settles all ties.
std::vector<Tail> rowOrder(std::vector<Tail> tails, const Line& owner) {
  stableSortBy(tails, &Tail::start);
  const auto row = RowLevel::of(owner);
  if (!row) return tails;
  for (auto first = tails.begin(); first != tails.end();) {
    const auto isInStack = [&](const Tail& tail) { return tail.start - first->start <= stackWidthEms * row->size; };
    const auto last = std::find_if_not(first + 1, tails.end(), isInStack);
    stableSortBy(std::span(first, last), [&](const Tail& tail) { return stackPosition(tail, *row); });
    first = last;
  }
  return tails;
}

}  // namespace

std::vector<size_t> inlineTailOrder(Lines lines) {
  const Owners owners(lines);
  std::vector<size_t> unowned;
  std::vector<std::vector<Tail>> tailsOf(lines.size());
  for (size_t index = 0; index < lines.size(); ++index) {
    const Line& line = *lines[index];
    if (const auto owner = isLooseTail(line) ? owners.ownerOf(line) : std::nullopt) {
      tailsOf[*owner].push_back({index, roundedGlyphStart(line), line.baseline});
    } else {
      unowned.push_back(index);
    }
  }

  std::vector<size_t> order;
  order.reserve(lines.size());
  for (const size_t index : unowned) {
    order.push_back(index);
    for (const Tail& tail : rowOrder(std::move(tailsOf[index]), *lines[index])) order.push_back(tail.index);
  }
  return order;
}

}  // namespace quirela::DocumentStructureEstimator
