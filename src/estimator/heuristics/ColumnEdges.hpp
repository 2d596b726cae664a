// The edges of a text column are where most of its rows begin and end, so the rows elect them.
#pragma once

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// Of the page's content width: no column is narrower, and shorter rows have no say on its edges.
constexpr double narrowestColumnShare = 0.3;

// The left edges of the text columns of one page, ascending. There may be none.
std::vector<double> columnEdges(std::span<const Line> lines, double contentWidth);

// The edge on which most agree, the rightmost of equals; absent when fewer than three agree.
std::optional<double> votedRightEdge(std::span<const double> rightEdges);

// By the column frames that the lines carry, to within a point.
inline bool sharesColumnEdge(const Line& a, const Line& b) { return std::abs(a.columnLeft() - b.columnLeft()) < 1.0; }

}  // namespace quirela::DocumentStructureEstimator
