// Twins are found by sorting. Two strokes are compared only up to their first difference, which is nearly always the
// number of points or the first coordinate, so no key is ever built for a whole stroke.

#include "ink/StrokeSet.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <utility>
#include <vector>

#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"

namespace quirela {
namespace {

constexpr double gridLinesPerUnit = 100;

std::pair<double, double> onGrid(const InkNeutralPoint& point) {
  return {std::round(point.x * gridLinesPerUnit), std::round(point.y * gridLinesPerUnit)};
}

// Far enough out, distinct coordinates scale to the same infinity. Such a stroke is nobody's twin.
bool fitsGrid(const InkNeutralStroke& stroke) {
  InkNeutralPoints::Reader points(stroke.points);
  for (size_t i = 0; i < stroke.points.size(); ++i) {
    const auto [x, y] = onGrid(points.next());
    if (!checkedInteger(x) || !checkedInteger(y)) return false;
  }
  return true;
}

// Orders strokes so that twins, and only they, are equivalent.
struct GeometryKey {
  const InkNeutralStroke& stroke;

  std::weak_ordering operator<=>(const GeometryKey& other) const {
    const InkNeutralStroke& a = stroke;
    const InkNeutralStroke& b = other.stroke;
    if (a.points.size() != b.points.size()) return a.points.size() <=> b.points.size();
    InkNeutralPoints::Reader aPoints(a.points);
    InkNeutralPoints::Reader bPoints(b.points);
    for (size_t i = 0; i < a.points.size(); ++i) {
      const auto order = KeyOrder::compare(onGrid(aPoints.next()), onGrid(bPoints.next()));
      if (std::is_neq(order)) return order;
    }
    using Tool = InkNeutralStroke::Tool;
    return a.color != b.color ? a.color <=> b.color : Tool::drawn(a.tool) <=> Tool::drawn(b.tool);
  }
};

bool areTwins(const InkNeutralStroke& a, const InkNeutralStroke& b) {
  return std::is_eq(GeometryKey{a} <=> GeometryKey{b}) && fitsGrid(a);
}

// A stroke in the order of GeometryKey, with what nearly always decides it read once rather than at every comparison
// of a sort: the number of points and the first of them.
struct Placed {
  explicit Placed(StrokeSet::iterator strokeEntry)
      : entry(strokeEntry),
        pointCount(entry->second.points.size()),
        firstOnGrid(pointCount > 0 ? onGrid(InkNeutralPoints::Reader(entry->second.points).next())
                                   : std::pair(0.0, 0.0)) {}

  std::weak_ordering operator<=>(const Placed& other) const {
    if (pointCount != other.pointCount) return pointCount <=> other.pointCount;
    if (const auto order = KeyOrder::compare(firstOnGrid, other.firstOnGrid); std::is_neq(order)) return order;
    return GeometryKey{entry->second} <=> GeometryKey{other.entry->second};
  }

  StrokeSet::iterator entry;
  size_t pointCount;
  std::pair<double, double> firstOnGrid;
};

}  // namespace

std::vector<InkNeutralStroke> strokesInOrder(StrokeSet strokes) {
  std::vector<InkNeutralStroke> list;
  list.reserve(strokes.size());
  for (auto& [id, stroke] : strokes) list.push_back(std::move(stroke));
  return list;
}

void unify(StrokeSet& strokes, Tombstones& tombstones, Timestamp aliasDate) {
  std::vector<Placed> byGeometry;
  byGeometry.reserve(strokes.size());
  for (auto entry = strokes.begin(); entry != strokes.end(); ++entry) byGeometry.emplace_back(entry);
  stableSortBy(byGeometry);

  InkNeutralStroke* winner = nullptr;
  for (const Placed& placed : byGeometry) {
    const StrokeSet::iterator entry = placed.entry;
    auto& [id, stroke] = *entry;
    if (!winner || !areTwins(*winner, stroke)) {
      winner = &stroke;
      continue;
    }
    if (!winner->zoteroKey) winner->zoteroKey = stroke.zoteroKey;
    addTombstone(tombstones, id, aliasDate);
    strokes.erase(entry);
  }
}

}  // namespace quirela
