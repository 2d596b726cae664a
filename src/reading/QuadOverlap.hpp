// Whether two quads lie in one column or on one row.
#pragma once

#include "platform/AnnotationPosition.hpp"

namespace quirela::ReadingModeLayoutEngine {

// How far apart two quads may stand across and still count as one column, allowing for an indent.
constexpr double columnTolerance = 20;

// The two stand in one column.
inline bool xRangeOverlaps(const AnnotationPosition& a, const AnnotationPosition& b) {
  return a.left() - columnTolerance <= b.right() && b.left() <= a.right() + columnTolerance;
}

inline bool yRangeOverlaps(const AnnotationPosition& a, const AnnotationPosition& b) {
  return a.bottom() <= b.top() && b.bottom() <= a.top();
}

}  // namespace quirela::ReadingModeLayoutEngine
