/*
 * Recognises, from a path's bounding box and segment counts alone, the short flat bar that
 * painting it may show. `rule` has the bar built first, a stroke being thickened by its pen, and
 * then tests its size and whether its middle is inside the clip. `missOfRule` puts the same limits
 * as distances, so a limit changed in one must change in the other.
 */
#include "pdf_content/Path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quirela {
namespace {

// In points.
constexpr double maxRuleHeight = 1.2;
constexpr double minRuleWidth = 1.2;
constexpr double maxRuleWidth = 10;
constexpr double maxRise = 0.05;  // from one end of a stroke to the other
constexpr double hairlineWidth = 0.1;
constexpr double infinity = std::numeric_limits<double>::infinity();

constexpr Path::Shape oneSegment{.moves = 1, .lines = 1};
constexpr Path::Shape oneRectangle{.rectangles = 1};

double strokeWidth(const GraphicsState& state) {
  const QuartzMatrix& ctm = state.ctm;
  // The root of the determinant is the mean scale of the map: scales of 2 and 8 give 4, so a line
  // width of 0.5 becomes 2.
  const double width = state.lineWidth * std::sqrt(std::abs(std::fma(ctm.a, ctm.d, -(ctm.b * ctm.c))));
  return width <= hairlineWidth ? hairlineWidth : width;
}

std::optional<QuartzRect> paintedBar(const Path& path, Path::Painting painting, const GraphicsState& state) {
  if (!path.isShapedAsARule(painting)) return std::nullopt;
  if (painting.stroked && path.shape == oneSegment) {
    if (path.bounds.height > maxRise) return std::nullopt;
    // A negative inset grows the box: a flat segment under a pen of 0.4 becomes a bar 0.4 high, no
    // longer than before.
    return path.bounds.insetBy(0, -strokeWidth(state) / 2);
  }
  return path.bounds;
}

}  // namespace

bool Path::isShapedAsARule(Painting painting) const {
  return (painting.stroked && shape == oneSegment) || (painting.filled && shape == oneRectangle);
}

Path::Miss Path::missOfRule(Painting painting, const GraphicsState& state) const {
  const bool isStroke = painting.stroked && shape == oneSegment;
  // A rectangle has no rise to test, and minus infinity can never be the maximum below.
  const double rise = isStroke ? bounds.height - maxRise : -infinity;
  const QuartzRect bar = isStroke ? bounds.insetBy(0, -strokeWidth(state) / 2) : bounds;
  const CGPoint middle{bar.x + bar.width / 2, bar.y + bar.height / 2};
  // A bar 12 wide and 1 high gives -0.2, -10.8 and 2, so it misses by 2 points.
  return {std::max({rise, bar.height - maxRuleHeight, minRuleWidth - bar.width, bar.width - maxRuleWidth}),
          VisibleArea(state.clip).distanceOutside(middle)};
}

std::optional<QuartzRect> Path::rule(Painting painting, const GraphicsState& state) const {
  const auto bar = paintedBar(*this, painting, state);
  // The null bounds of an empty path have an infinite corner and stop here too.
  if (!bar || !bar->isFinite()) return std::nullopt;
  const bool isShortAndThin = bar->height <= maxRuleHeight && bar->width >= minRuleWidth && bar->width <= maxRuleWidth;
  const CGPoint middle{bar->x + bar->width / 2, bar->y + bar->height / 2};
  return isShortAndThin && VisibleArea(state.clip).contains(middle) ? bar : std::nullopt;
}

}  // namespace quirela
