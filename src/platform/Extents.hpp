// A box given by its edges. Unlike a CGRect, which holds a size, it keeps exactly the edges that it was made from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>

#include "platform/AnnotationPosition.hpp"

namespace quirela {

// In PDF user space, y growing upwards.
struct Extents {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;

  static Extents of(const AnnotationPosition& quad) { return {quad.left(), quad.bottom(), quad.right(), quad.top()}; }

  // There is at least one quad. Their pages are not looked at.
  static Extents of(std::span<const AnnotationPosition> quads) {
    Extents all = of(quads.front());
    for (const AnnotationPosition& quad : quads) all.include(of(quad));
    return all;
  }

  double width() const { return right - left; }
  double height() const { return top - bottom; }
  double area() const { return std::max(0.0, width()) * std::max(0.0, height()); }

  void include(const Extents& other) {
    *this = {std::min(left, other.left), std::min(bottom, other.bottom), std::max(right, other.right),
             std::max(top, other.top)};
  }

  // Of boxes that lie apart it is inside out, and has no area.
  Extents intersection(const Extents& other) const {
    return {std::max(left, other.left), std::max(bottom, other.bottom), std::min(right, other.right),
            std::min(top, other.top)};
  }

  // Edges that only touch do not overlap.
  bool overlapsAcross(const Extents& other) const { return left < other.right && other.left < right; }
  bool overlaps(const Extents& other) const {
    return overlapsAcross(other) && bottom < other.top && other.bottom < top;
  }

  bool operator==(const Extents&) const = default;
};

// For each page, the box around its quads.
using PageUnions = std::map<int64_t, Extents>;

inline PageUnions pageUnions(std::span<const AnnotationPosition> quads) {
  PageUnions unions;
  for (const AnnotationPosition& quad : quads) {
    const Extents box = Extents::of(quad);
    unions.try_emplace(quad.page, box).first->second.include(box);
  }
  return unions;
}

}  // namespace quirela
