/*
 * Converts between page rectangles and quads, whose pages count from 1.
 */
#include "platform/AnnotationPosition.hpp"

#include <cmath>

namespace quirela::CoordinateMapper {

double roundPDF(double value) { return std::round(value * 100) / 100; }

AnnotationPosition mendeleyPosition(const CGRect& rect, PageIndex pageIndex) {
  // Y grows upwards, so the top edge is maxY.
  return {.topLeft = {roundPDF(rect.minX()), roundPDF(rect.maxY())},
          .bottomRight = {roundPDF(rect.maxX()), roundPDF(rect.minY())},
          .page = pageIndex.number().value()};
}

PageRect pdfRect(const AnnotationPosition& quad) {
  // Corners (10, 50) and (30, 20), in either order, give origin (10, 20) and size 20 by 30.
  return {.rect = {quad.left(), quad.bottom(), quad.width(), quad.height()},
          .pageIndex = PageNumber(quad.page).index()};
}

}  // namespace quirela::CoordinateMapper
