// Writes the "QLT1" line table as a host does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "estimator/lines/ReadingLineTable.hpp"

namespace quirela::test {

using TableRow = ReadingLineTable::Row;

// The last part that each row frame holds.
enum class RowPart : uint8_t { head, characters, estimatorState, bandReach, displayState };

std::string lineTable(const std::vector<TableRow>& rows, RowPart last = RowPart::displayState);

// Rows that name no glyphs.
std::vector<TableRow> rowsOf(std::span<const DocumentStructureEstimator::Line> lines);

// The argument of the two passes, with one group for each run of rows on one page.
std::vector<int32_t> pageGroups(std::span<const TableRow> rows);

}  // namespace quirela::test
