#include "platform/AnnotationPosition.hpp"

#include <cmath>

#include "platform/Numbers.hpp"

namespace quirela::CoordinateMapper {

double roundPDF(double value) { return std::round(value * 100) / 100; }

AnnotationPosition mendeleyPosition(const CGRect& rect, int64_t pageIndex) {
  return {.topLeft = {roundPDF(rect.minX()), roundPDF(rect.maxY())},
          .bottomRight = {roundPDF(rect.maxX()), roundPDF(rect.minY())},
          .page = saturatingAdd(pageIndex, 1)};
}

PageRect pdfRect(const AnnotationPosition& quad) {
  return {.rect = {quad.left(), quad.bottom(), quad.width(), quad.height()},
          .pageIndex = saturatingSubtract(quad.page, 1)};
}

}  // namespace quirela::CoordinateMapper
