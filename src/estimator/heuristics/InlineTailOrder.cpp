// A loose tail is read after the row that owns it: the one that its marks name, or else the one that it stands in.
#include "estimator/heuristics/ReadingOrders.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The lines that can own a tail. None of them is a loose tail itself.
class Owners {
 public:
  explicit Owners(Lines lines) : lines_(lines) {
    for (size_t index = 0; index < lines.size(); ++index) {
      const Line& line = *lines[index];
      if (isLooseTail(line)) continue;
      if (line.stackedRow && !line.isInlineTail) stackedRowHeads_.try_emplace(*line.stackedRow, index);
      if (line.ownerRow) namedOwners_.try_emplace(*line.ownerRow, index);
      if (!line.verbatimRun) rows_.push_back(index);
    }
  }

  std::optional<size_t> ownerOf(const Line& tail) const {
    if (tail.stackedRow) return lookUp(stackedRowHeads_, *tail.stackedRow);
    if (const auto named = tail.ownerRow ? lookUp(namedOwners_, *tail.ownerRow) : std::nullopt) return named;
    if (const auto byBox = inlineTailBoxOwner(tail)) return byBox;
    return tail.baseline ? inlineTailBaselineOwner(tail, *tail.baseline) : std::nullopt;
  }

 private:
  // The first of the nearest rows that begin left of the tail in its column. `distanceOf` is absent for an unfit row.
  template <class DistanceOf>
  std::optional<size_t> nearestRow(const Line& tail, DistanceOf distanceOf) const {
    NearestRow nearest;
    for (const size_t index : rows_) {
      const Line& row = *lines_[index];
      if (!(row.left() <= tail.left() && sharesColumnEdge(row, tail))) continue;
      if (const std::optional<double> distance = distanceOf(row)) nearest.offer(index, *distance);
    }
    return nearest.index();
  }

  std::optional<size_t> inlineTailBoxOwner(const Line& tail) const {
    const double middle = tail.centerY();
    return nearestRow(tail, [&](const Line& row) {
      const double distance = row.top() - tail.top();
      const bool fits = row.bottom() <= middle && row.top() >= middle && distance >= -tailOvershootEms * tail.fontSize;
      return fits ? std::optional(distance) : std::nullopt;
    });
  }

  std::optional<size_t> inlineTailBaselineOwner(const Line& tail, double baseline) const {
    const auto ink = inkExtent(tail);
    return nearestRow(tail, [&](const Line& row) {
      const auto level = RowLevel::of(row);
      const bool fits = level && level->reachesScriptAt(baseline) && !level->isOccupiedBy(row, ink.first, ink.second);
      return fits ? std::optional(level->distanceTo(baseline)) : std::nullopt;
    });
  }

  Lines lines_;
  std::map<int64_t, size_t> stackedRowHeads_;
  std::map<int64_t, size_t> namedOwners_;
  std::vector<size_t> rows_;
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
