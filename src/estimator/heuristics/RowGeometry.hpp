// How two rows stand to each other on the page, and whether one may continue the paragraph of the other.
#pragma once

#include "estimator/Line.hpp"

namespace quirela::DocumentStructureEstimator {

// A tall glyph or a stray mark has made the line's box more than twice as high as its type.
bool isInflated(const Line& line);

// The white space between a row and the one below it; negative when they overlap.
double rowGap(const Line& previous, const Line& line);

// The width that two lines share; negative when there is a gap between them.
double horizontalOverlap(const Line& a, const Line& b);

// Whether `line` stands beside `text` as part of the same row.
bool standsLevel(const Line& line, const Line& text);

// An entry of a table of contents, which ends in leader dots and a page number.
bool isTOCLeaderRow(const Line& line);

// Whether `line` may continue the paragraph that ends with `previous`; never when that is null.
bool canMerge(const Line& line, const Line* previous);

}  // namespace quirela::DocumentStructureEstimator
