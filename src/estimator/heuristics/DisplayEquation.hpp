// Whether a line, or a group of lines, reads as a displayed formula: set apart from the prose, made mostly of math
// signs or math faces, often closed by an equation number at the column's right margin.
#pragma once

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// Judges the line by itself and by the column frame that it carries.
bool isDisplayEquation(const Line& line);

}  // namespace quirela::DocumentStructureEstimator
