// Whether a line, or a group of lines, reads as a displayed formula: set apart from the prose, made mostly of math
// signs or math faces, often closed by an equation number at the column's right margin.
#pragma once

#include <cstddef>
#include <span>

#include "estimator/Line.hpp"
#include "estimator/heuristics/LineFacts.hpp"

namespace quirela::DocumentStructureEstimator {

// An equation number ends in the last 12 % of its column's width.
constexpr double labelMarginShare = 0.12;
constexpr double shareBeforeLabelMargin = 0.88;

// Judges the line by itself and by the column frame that it carries.
bool isDisplayEquation(const Line& line);

// The line ends in an equation number, at the right margin of its column.
bool isNumberedAtMargin(const LineFacts& facts, size_t index, double columnRight, double columnWidth);

// Whether the fragments, read in their order, together make a formula.
bool clusterQualifies(const LineFacts& facts, std::span<const size_t> fragments, double columnRight,
                      double columnWidth);

}  // namespace quirela::DocumentStructureEstimator
