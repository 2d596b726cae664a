// The geometry that the reading-mode rules share.
#pragma once

#include <algorithm>
#include <span>

#include "platform/AnnotationPosition.hpp"

namespace quirela::ReadingModeLayoutEngine {

// A box given by its edges, which stay exactly those of the quads it was made from.
struct Extents {
  double left = 0;
  double right = 0;
  double bottom = 0;
  double top = 0;

  static Extents of(const AnnotationPosition& quad) { return {quad.left(), quad.right(), quad.bottom(), quad.top()}; }

  // There is at least one quad. Their pages are not looked at.
  static Extents of(std::span<const AnnotationPosition> quads) {
    Extents all = of(quads.front());
    for (const AnnotationPosition& quad : quads) all.include(of(quad));
    return all;
  }

  double height() const { return top - bottom; }

  void include(const Extents& other) {
    *this = {std::min(left, other.left), std::max(right, other.right), std::min(bottom, other.bottom),
             std::max(top, other.top)};
  }

  // Edges that only touch do not overlap.
  bool overlapsAcross(const Extents& other) const { return left < other.right && other.left < right; }
  bool overlaps(const Extents& other) const {
    return overlapsAcross(other) && bottom < other.top && other.bottom < top;
  }
};

inline double quadHeight(const AnnotationPosition& quad) { return quad.top() - quad.bottom(); }

// The two stand in one column, allowing for an indent.
inline bool xRangeOverlaps(const AnnotationPosition& a, const AnnotationPosition& b) {
  constexpr double columnTolerance = 20;
  return a.left() - columnTolerance <= b.right() && b.left() <= a.right() + columnTolerance;
}

inline bool yRangeOverlaps(const AnnotationPosition& a, const AnnotationPosition& b) {
  return a.bottom() <= b.top() && b.bottom() <= a.top();
}

}  // namespace quirela::ReadingModeLayoutEngine
