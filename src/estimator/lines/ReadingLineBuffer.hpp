// The binary results of a lines handle. The layouts are in docs/reference/lines.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "estimator/Line.hpp"
#include "estimator/heuristics/MarginBands.hpp"
#include "estimator/heuristics/RowSpacing.hpp"
#include "platform/Bytes.hpp"

namespace quirela::ReadingLineBuffer {

using DocumentStructureEstimator::Line;

Bytes units(int32_t row, const Line& line);                                                      // QLU1
Bytes unitsRange(int32_t first, std::span<const Line> lines);                                    // QLV1
Bytes box(const Line& line);                                                                     // five bare reals
Bytes dropped(int32_t row, const Line& line);                                                    // QLD1
Bytes rowList(std::span<const size_t> rows);                                                     // QLI1
Bytes bands(const DocumentStructureEstimator::MarginBands& bands, std::span<const Line> lines);  // QLB1
Bytes pieces(std::span<const Line> lines);                                                       // QLP1
Bytes spacing(const DocumentStructureEstimator::RowSpacing& spacing);                            // QLS1

}  // namespace quirela::ReadingLineBuffer
