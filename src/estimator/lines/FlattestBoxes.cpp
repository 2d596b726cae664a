// The points are halved again and again, sideways and upwards in turn, and each half keeps only the boxes that touch
// it. A half is settled as soon as the flattest of its boxes holds all of it, as it must when one point is left.
#include "estimator/lines/FlattestBoxes.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "platform/Sorting.hpp"

namespace quirela {

namespace {

// The least and the greatest coordinates of some points.
struct Bounds {
  CGPoint low;
  CGPoint high;

  bool touch(const CGRect& box) const {
    return box.minX() <= high.x && low.x < box.maxX() && box.minY() <= high.y && low.y < box.maxY();
  }
  bool lieIn(const CGRect& box) const {
    return box.minX() <= low.x && high.x < box.maxX() && box.minY() <= low.y && high.y < box.maxY();
  }
};

struct Search {
  std::span<const CGPoint> points;
  std::span<const CGRect> boxes;
  std::span<std::optional<size_t>> boxOfPoint;

  Bounds boundsOf(std::span<const size_t> group) const {
    const auto x = std::ranges::minmax(group, {}, [&](size_t point) { return points[point].x; });
    const auto y = std::ranges::minmax(group, {}, [&](size_t point) { return points[point].y; });
    return {{points[x.min].x, points[y.min].y}, {points[x.max].x, points[y.max].y}};
  }

  void settle(std::span<size_t> group, std::span<const size_t> flattestFirst, double CGPoint::*axis) const {
    const Bounds bounds = boundsOf(group);
    std::vector<size_t> touching;
    for (const size_t box : flattestFirst) {
      if (bounds.touch(boxes[box])) touching.push_back(box);
      if (bounds.lieIn(boxes[box])) break;
    }
    if (touching.empty()) return;
    if (bounds.lieIn(boxes[touching.front()])) {
      for (const size_t point : group) boxOfPoint[point] = touching.front();
      return;
    }

    const auto middle = group.begin() + std::ssize(group) / 2;
    std::ranges::nth_element(group, middle, {}, [&](size_t point) { return points[point].*axis; });
    const auto otherAxis = axis == &CGPoint::x ? &CGPoint::y : &CGPoint::x;
    settle({group.begin(), middle}, touching, otherAxis);
    settle({middle, group.end()}, touching, otherAxis);
  }
};

std::vector<size_t> indicesBelow(size_t count) {
  std::vector<size_t> indices(count);
  std::iota(indices.begin(), indices.end(), size_t{0});
  return indices;
}

}  // namespace

std::vector<std::optional<size_t>> flattestBoxesHolding(std::span<const CGPoint> points,
                                                        std::span<const CGRect> boxes) {
  if (points.empty()) return {};
  std::vector<size_t> flattestFirst = indicesBelow(boxes.size());
  stableSortBy(flattestFirst, [&](size_t box) { return boxes[box].height(); });

  std::vector<size_t> everyPoint = indicesBelow(points.size());
  std::vector<std::optional<size_t>> boxOfPoint(points.size());
  Search{points, boxes, boxOfPoint}.settle(everyPoint, flattestFirst, &CGPoint::y);
  return boxOfPoint;
}

}  // namespace quirela
