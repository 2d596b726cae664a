// The geometry that the page scanner computes with. Its rectangle differs from CGRect on purpose: null is the identity
// of union and the result of an empty intersection, and an infinite rectangle stands for "not clipped".
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "quirela/Geometry.hpp"

namespace quirela {

// Takes (x, y) to (a·x + c·y + tx, b·x + d·y + ty). Each sum of two products is one fused multiply-add, so that
// positions are the same to the last bit on every processor.
struct QuartzMatrix {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double tx = 0;
  double ty = 0;

  CGVector applyLinear(double x, double y) const { return {std::fma(x, a, y * c), std::fma(x, b, y * d)}; }

  CGPoint apply(double x, double y) const {
    const CGVector mapped = applyLinear(x, y);
    return {mapped.dx + tx, mapped.dy + ty};
  }

  // A map whose linear part is not finite stays so whatever maps follow or precede it, and sends every point, and every
  // unit of length, to a coordinate that is not finite.
  bool isLinearPartFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
  }

  // The map that applies this one first.
  QuartzMatrix operator*(const QuartzMatrix& next) const {
    const CGVector xAxis = next.applyLinear(a, b);
    const CGVector yAxis = next.applyLinear(c, d);
    const CGPoint origin = next.apply(tx, ty);
    return {xAxis.dx, xAxis.dy, yAxis.dx, yAxis.dy, origin.x, origin.y};
  }

  bool operator==(const QuartzMatrix&) const = default;
};

struct QuartzRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static constexpr QuartzRect null() { return {Limits::infinity(), Limits::infinity(), 0, 0}; }
  static constexpr QuartzRect infinite() {
    return {-Limits::max() / 2, -Limits::max() / 2, Limits::max(), Limits::max()};
  }
  // From two opposite corners in any order, as a PDF writes a rectangle.
  static QuartzRect spanning(const std::array<double, 4>& corners) {
    const auto [x0, y0, x1, y1] = corners;
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
  }

  bool isNull() const { return x == Limits::infinity() || y == Limits::infinity(); }
  bool isInfinite() const {
    constexpr QuartzRect everywhere = infinite();
    return x == everywhere.x && y == everywhere.y && width == everywhere.width && height == everywhere.height;
  }
  bool isFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
  }

  double minX() const { return width < 0 ? x + width : x; }
  double minY() const { return height < 0 ? y + height : y; }
  double maxX() const { return minX() + std::abs(width); }
  double maxY() const { return minY() + std::abs(height); }

  // The bounding box of the four mapped corners.
  QuartzRect applying(const QuartzMatrix& matrix) const;
  // Inline, since every point of a path goes through it.
  QuartzRect unionWith(const QuartzRect& other) const {
    if (other.isNull()) return *this;
    if (isNull()) return other;
    if (isInfinite() || other.isInfinite()) return infinite();
    const double left = std::min(minX(), other.minX());
    const double bottom = std::min(minY(), other.minY());
    return {left, bottom, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - bottom};
  }
  // Rectangles that only touch meet in one of zero width or height.
  QuartzRect intersection(const QuartzRect& other) const;
  // Null when nothing is left.
  QuartzRect insetBy(double dx, double dy) const;

  // The right and top edges are outside.
  bool contains(CGPoint point) const {
    return !isNull() && minX() <= point.x && point.x < maxX() && minY() <= point.y && point.y < maxY();
  }

  CGRect asCGRect() const { return {x, y, width, height}; }

  bool operator==(const QuartzRect&) const = default;

 private:
  using Limits = std::numeric_limits<double>;
};

}  // namespace quirela
