/*
 * Checks that an index of lines by height returns whole table rows and fails the call when one row
 * is too crowded.
 */
#include "estimator/heuristics/HeightIndex.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "platform/Failure.hpp"
#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// Asks for the row of each line in turn, and counts the answers that are whole.
size_t rowsFound(size_t rowCount, size_t linesPerRow) {
  std::vector<Line> lines;
  for (size_t row = 0; row < rowCount; ++row) {
    // Rows stand 12 apart, so a query reaching 1 from a line's top meets only its own row.
    lines.insert(lines.end(), linesPerRow, test::LineBuilder("a table cell").at(72, 12.0 * row));
  }
  std::vector<size_t> indices(lines.size());
  std::iota(indices.begin(), indices.end(), 0);
  const HeightIndex index(lines, indices, [](const Line& line) { return line.top(); });
  return std::ranges::count_if(lines,
                               [&](const Line& line) { return index.around(line.top(), 1).size() == linesPerRow; });
}

TEST(HeightIndex, ServesTheDensestTableButFailsTheCallOnThousandsOfLinesInOneRow) {
  EXPECT_EQ(rowsFound(100, 100), 10'000);
  // Both calls hold 10,000 lines; only the crowding per row differs.
  EXPECT_THROW(rowsFound(1, 10'000), Failure);
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
