// The page quad, the library's one record for a rectangle on a page, and the JSON form of the geometry values.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/PageNumbers.hpp"
#include "platform/json/Fields.hpp"
#include "quirela/Geometry.hpp"

namespace quirela {

// In PDF user space, y growing upwards. A quad from outside may have its corners in any order and any page number.
struct AnnotationPosition {
  CGPoint topLeft;
  CGPoint bottomRight;
  int64_t page = 0;  // 1 is the first page

  // The extents, whichever way round the corners are.
  double left() const { return std::min(topLeft.x, bottomRight.x); }
  double right() const { return std::max(topLeft.x, bottomRight.x); }
  double bottom() const { return std::min(topLeft.y, bottomRight.y); }
  double top() const { return std::max(topLeft.y, bottomRight.y); }
  double width() const { return right() - left(); }
  double height() const { return top() - bottom(); }
  CGPoint center() const { return {(topLeft.x + bottomRight.x) / 2, (topLeft.y + bottomRight.y) / 2}; }

  bool operator==(const AnnotationPosition&) const = default;
};

namespace CoordinateMapper {

struct PageRect {
  CGRect rect;
  PageIndex pageIndex{0};
};

// To two decimals, halves away from zero.
double roundPDF(double value);

// The quad of a rectangle, its corners rounded by roundPDF.
AnnotationPosition mendeleyPosition(const CGRect& rect, PageIndex pageIndex);

PageRect pdfRect(const AnnotationPosition& quad);

}  // namespace CoordinateMapper

template <>
inline constexpr auto json::fields<CGPoint> =
    json::record(json::field("x", &CGPoint::x), json::field("y", &CGPoint::y));

template <>
inline constexpr auto json::fields<CGSize> =
    json::record(json::field("width", &CGSize::width), json::field("height", &CGSize::height));

template <>
inline constexpr auto json::fields<CGVector> =
    json::record(json::field("dx", &CGVector::dx), json::field("dy", &CGVector::dy));

template <>
inline constexpr auto json::fields<CGRect> =
    json::record(json::field("origin", &CGRect::origin), json::field("size", &CGRect::size));

template <>
inline constexpr auto json::fields<AnnotationPosition> = json::record(  //
    json::field("top_left", &AnnotationPosition::topLeft),              //
    json::field("bottom_right", &AnnotationPosition::bottomRight),      //
    json::field("page", &AnnotationPosition::page));

}  // namespace quirela
