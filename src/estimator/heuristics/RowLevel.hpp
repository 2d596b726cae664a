// A row of text as its raised and lowered pieces see it: a baseline, and a type size that all distances are told in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// How far an upright glyph reaches above and below its baseline. Here and in all the heuristics, "ems" are font sizes.
constexpr double glyphAscentEms = 0.9;
constexpr double glyphDescentEms = 0.3;

struct RowLevel {
  static constexpr double toleranceEms = 0.1;
  static constexpr double highestScriptEms = 0.9;
  static constexpr double lowestScriptEms = -0.8;
  static constexpr double nextRowEms = 1.0;

  // The size of a piece against the row's: a script from the first, of full size from the second up to the third.
  static constexpr double smallestScriptRatio = 0.55;
  static constexpr double fullSizeRatio = 0.8;
  static constexpr double largestSizeRatio = 1.25;

  double baseline = 0;
  double size = 0;

  // Absent for a line without a baseline or without a size.
  static std::optional<RowLevel> of(const Line& line) {
    if (!line.baseline || !(line.fontSize > 0)) return std::nullopt;
    return RowLevel{*line.baseline, line.fontSize};
  }

  // What two positions may differ by and still count as one.
  double tolerance() const { return toleranceEms * size; }

  double distanceTo(double y) const { return std::abs(y - baseline); }
  bool holds(double y) const { return distanceTo(y) <= tolerance(); }
  bool holdsBaselineOf(const Line& line) const { return line.baseline && holds(*line.baseline); }

  bool carries(const UnitGeometry& unit) const { return unit.isKnown() && holds(unit.y); }

  // Whether a script of this row could stand on the baseline `y`.
  bool reachesScriptAt(double y) const {
    const double offset = y - baseline;
    return offset >= lowestScriptEms * size && offset <= highestScriptEms * size;
  }

  // Whether `line` has a glyph on this baseline between `left` and `right`. A piece of the row stands over a gap in it,
  // so what stands over such a glyph belongs to another row.
  bool isOccupiedBy(const Line& line, double left, double right) const {
    return std::ranges::any_of(line.units, [&](const UnitGeometry& unit) {
      return carries(unit) && unit.x1 > left + tolerance() && unit.x0 < right - tolerance();
    });
  }
};

// Where a piece starts, to the nearest 0.05 points, so that pieces set at one place compare as equal.
inline double roundedGlyphStart(const Line& piece) {
  constexpr double stepsPerPoint = 20;
  return std::round(stepsPerPoint * piece.glyphStart()) / stepsPerPoint;
}

// Keeps the nearest of the rows offered to a piece, the first of equals.
class NearestRow {
 public:
  void offer(size_t index, double distance) {
    if (index_ && !(distance < distance_)) return;
    index_ = index;
    distance_ = distance;
  }

  std::optional<size_t> index() const { return index_; }

 private:
  std::optional<size_t> index_;
  double distance_ = 0;
};

}  // namespace quirela::DocumentStructureEstimator
