// The path under construction, of which only the bounding box and the number of segments are kept. That is enough to
// clip by, and to recognise a rule: the short bar of a fraction, a root or an overline.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "pdf_content/GraphicsState.hpp"
#include "pdf_content/QuartzGeometry.hpp"

namespace quirela {

struct Path {
  struct Shape {
    size_t moves = 0;
    size_t lines = 0;
    size_t rectangles = 0;
    size_t others = 0;

    bool operator==(const Shape&) const = default;
  };

  struct Painting {
    bool stroked = false;
    bool filled = false;
  };

  QuartzRect bounds = QuartzRect::null();  // in user space; the control points of curves count too
  Shape shape;
  bool clipPending = false;

  bool operator==(const Path&) const = default;

  [[gnu::always_inline]] void include(double x, double y);

  // Whether painting a path of this shape could show a rule, wherever it lies: only one stroked segment and one filled
  // rectangle can.
  bool isShapedAsARule(Painting painting) const;

  // For a path shaped as a rule: by how many points it misses being one, by its size wherever it lies, at the test that
  // it misses by most, and by where it lies whatever its size; 0 or less where it does not miss.
  struct Miss {
    double size = 0;
    double place = 0;
  };
  Miss missOfRule(Painting painting, const GraphicsState& state) const;

  // The bar that painting the path shows, if it is a rule.
  std::optional<QuartzRect> rule(Painting painting, const GraphicsState& state) const;
};

// The union with a rectangle of no size at the point, written out field by field so that the point stays in
// registers: a path of millions of segments is nothing but this.
inline void Path::include(double x, double y) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // A point within the bounds changes nothing where their far edges give back their size, as they mostly do: the union
  // would only measure the size again. Paths of many points mostly stay within the bounds that they have reached.
  const double farX = bounds.x + bounds.width;
  const double farY = bounds.y + bounds.height;
  if (bounds.x <= x && x <= farX && bounds.y <= y && y <= farY && farX - bounds.x == bounds.width &&
      farY - bounds.y == bounds.height && !std::signbit(bounds.width) && !std::signbit(bounds.height)) [[likely]] {
    return;
  }
  if (bounds.isNull()) {
    bounds.x = x;
    bounds.y = y;
    bounds.width = 0;
    bounds.height = 0;
    return;
  }
  if (!(x < infinity && y < infinity) || bounds.isInfinite()) return;
  const double left = std::min(bounds.minX(), x);
  const double bottom = std::min(bounds.minY(), y);
  // The far edges of the dot are its corner plus its size of zero, which turns -0 into 0.
  const double right = std::max(bounds.maxX(), x + 0.0);
  const double top = std::max(bounds.maxY(), y + 0.0);
  bounds.x = left;
  bounds.y = bottom;
  bounds.width = right - left;
  bounds.height = top - bottom;
}

}  // namespace quirela
