// The lists of 32-bit numbers by which a host names rows, page groups and roles. Each reader fails on a list that does
// not fit the lines of the handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "estimator/Line.hpp"

namespace quirela::ReadingLineArgs {

using Numbers = std::span<const int32_t>;
using Lines = std::span<const DocumentStructureEstimator::Line>;

const DocumentStructureEstimator::Line& lineAt(int32_t row, Lines lines);
std::vector<const DocumentStructureEstimator::Line*> linesAt(Numbers rows, Lines lines);

// `count` lines from `first` on.
Lines lineRange(int32_t first, int32_t count, Lines lines);

void requireDistinct(Numbers rows);

// Reads [N, k1, k1 rows, ..., kN, kN rows]. No row may be named twice. The groups view `list`.
std::vector<Numbers> pages(Numbers list, Lines lines);

// There is one code for each line: the role in its low three bits, and bit 3 for a line of a reference list.
std::vector<DocumentStructureEstimator::LineRole> roles(Numbers codes, Lines lines);
std::vector<bool> inReferenceList(Numbers codes);

}  // namespace quirela::ReadingLineArgs
