// Plane geometry in double precision, shared by the library and its C++ hosts.
//
// A rectangle is stored as it was given, so its size may be negative; every operation reads it through its minimum
// and maximum corners.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>

namespace quirela {

struct CGPoint {
  double x = 0;
  double y = 0;

  bool operator==(const CGPoint&) const = default;
};

struct CGSize {
  double width = 0;
  double height = 0;

  bool operator==(const CGSize&) const = default;
};

struct CGVector {
  double dx = 0;
  double dy = 0;

  bool operator==(const CGVector&) const = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;

  constexpr CGRect() = default;
  constexpr CGRect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

  // Stands for "no box". It is not the identity of `unionWith`: accumulate a box from its first rectangle.
  static constexpr CGRect null() { return {infinity, infinity, 0, 0}; }
  constexpr bool isNull() const { return origin.x == infinity || origin.y == infinity; }

  constexpr double minX() const { return std::min(origin.x, origin.x + size.width); }
  constexpr double maxX() const { return std::max(origin.x, origin.x + size.width); }
  constexpr double minY() const { return std::min(origin.y, origin.y + size.height); }
  constexpr double maxY() const { return std::max(origin.y, origin.y + size.height); }
  constexpr double midX() const { return (minX() + maxX()) * 0.5; }
  constexpr double midY() const { return (minY() + maxY()) * 0.5; }
  double width() const { return std::abs(size.width); }
  double height() const { return std::abs(size.height); }

  // Does not clamp: an inset of more than half the size gives a negative size.
  CGRect insetBy(double dx, double dy) const { return {minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy}; }

  // Edges count as inside.
  constexpr bool contains(CGPoint point) const {
    return minX() <= point.x && point.x <= maxX() && minY() <= point.y && point.y <= maxY();
  }
  constexpr bool contains(const CGRect& other) const {
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
  }

  constexpr CGRect unionWith(const CGRect& other) const {
    return between({std::min(minX(), other.minX()), std::min(minY(), other.minY())},
                   {std::max(maxX(), other.maxX()), std::max(maxY(), other.maxY())});
  }

  // All zero for rectangles that lie apart; of zero width or height for rectangles that only touch.
  constexpr CGRect intersection(const CGRect& other) const {
    const CGPoint low{std::max(minX(), other.minX()), std::max(minY(), other.minY())};
    const CGPoint high{std::min(maxX(), other.maxX()), std::min(maxY(), other.maxY())};
    return low.x > high.x || low.y > high.y ? CGRect{} : between(low, high);
  }

  bool operator==(const CGRect&) const = default;

 private:
  static constexpr double infinity = std::numeric_limits<double>::infinity();

  static constexpr CGRect between(CGPoint low, CGPoint high) { return {low.x, low.y, high.x - low.x, high.y - low.y}; }
};

struct GeometryHash {
  std::size_t operator()(CGPoint point) const { return combine({point.x, point.y}); }
  std::size_t operator()(CGSize size) const { return combine({size.width, size.height}); }
  std::size_t operator()(CGVector vector) const { return combine({vector.dx, vector.dy}); }
  std::size_t operator()(const CGRect& rect) const {
    return combine({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
  }

 private:
  static std::size_t combine(std::initializer_list<double> values) {
    std::size_t hash = 0;
    for (const double value : values) hash = hash * 31 + std::hash<double>{}(value);
    return hash;
  }
};

}  // namespace quirela

template <>
struct std::hash<quirela::CGPoint> : quirela::GeometryHash {};
template <>
struct std::hash<quirela::CGSize> : quirela::GeometryHash {};
template <>
struct std::hash<quirela::CGVector> : quirela::GeometryHash {};
template <>
struct std::hash<quirela::CGRect> : quirela::GeometryHash {};
