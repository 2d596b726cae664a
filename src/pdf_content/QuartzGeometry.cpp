/*
 * Maps, intersects and insets rectangles, with null and infinite ones handled before any
 * arithmetic, since their corners are markers rather than positions. Results computed from corners
 * have no negative sizes, even where the input had.
 */
#include "pdf_content/QuartzGeometry.hpp"

namespace quirela {
namespace {

QuartzRect between(CGPoint low, CGPoint high) { return {low.x, low.y, high.x - low.x, high.y - low.y}; }

QuartzRect standardized(const QuartzRect& rect) {
  return {rect.minX(), rect.minY(), std::abs(rect.width), std::abs(rect.height)};
}

}  // namespace

QuartzRect QuartzRect::applying(const QuartzMatrix& matrix) const {
  if (isNull() || isInfinite()) return *this;
  // All four corners are needed, since a rotation or skew can make any of them the outermost.
  const CGPoint p = matrix.apply(minX(), minY());
  const CGPoint q = matrix.apply(maxX(), minY());
  const CGPoint r = matrix.apply(minX(), maxY());
  const CGPoint s = matrix.apply(maxX(), maxY());
  return between({std::min({p.x, q.x, r.x, s.x}), std::min({p.y, q.y, r.y, s.y})},
                 {std::max({p.x, q.x, r.x, s.x}), std::max({p.y, q.y, r.y, s.y})});
}

QuartzRect QuartzRect::intersection(const QuartzRect& other) const {
  if (isNull() || other.isNull()) return null();
  // The other rectangle is the whole answer, but its negative sizes must still be turned round.
  if (isInfinite()) return standardized(other);
  if (other.isInfinite()) return standardized(*this);
  const CGPoint low{std::max(minX(), other.minX()), std::max(minY(), other.minY())};
  const CGPoint high{std::min(maxX(), other.maxX()), std::min(maxY(), other.maxY())};
  return low.x > high.x || low.y > high.y ? null() : between(low, high);
}

QuartzRect QuartzRect::insetBy(double dx, double dy) const {
  if (isNull() || isInfinite()) return *this;
  const QuartzRect inset{minX() + dx, minY() + dy, std::abs(width) - 2 * dx, std::abs(height) - 2 * dy};
  // A width of 3 inset by 2 on both sides would be -1, which leaves nothing.
  return inset.width < 0 || inset.height < 0 ? null() : inset;
}

}  // namespace quirela
