// The usual gap between two consecutive body rows, for each type size of a document.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

class RowSpacing {
 public:
  RowSpacing() = default;
  // Measures the paragraph rows outside reference lists. There is one role and one flag for each line.
  RowSpacing(std::span<const Line> lines, std::span<const LineRole> roles, const std::vector<bool>& inReferenceList);

  // Sizes are compared exactly, and NaN is no size.
  std::optional<double> usualGap(double size) const;
  void setUsualGap(double size, double gap);

  // By size.
  const std::map<double, double>& usualGaps() const { return usualGaps_; }

  bool operator==(const RowSpacing&) const = default;

 private:
  std::map<double, double> usualGaps_;
};

}  // namespace quirela::DocumentStructureEstimator
