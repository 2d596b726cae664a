/*
 * Tests how rows of pseudo-code are recognised and joined into bands of height or lists of line
 * indices. Rows are built from the top down but handed over from last to first, so results must
 * follow from the heights and not from the order of the input.
 */
#include "estimator/heuristics/PseudoCode.hpp"

#include <gmock/gmock.h>

#include <numeric>

#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;
using testing::ElementsAre;
using testing::IsEmpty;

// The first row spans the heights 700 to 710.
std::vector<Line> rows(const std::vector<const char*>& texts, double pitch = 12) {
  std::vector<Line> lines;
  for (const char* text : texts) {
    // Row n has its bottom at 700 - n * pitch; the default pitch leaves gaps of 2.
    lines.push_back(LineBuilder(text).at(72, 700 - pitch * static_cast<double>(lines.size())));
  }
  return lines;
}

std::vector<size_t> lastToFirst(const std::vector<Line>& lines) {
  std::vector<size_t> indices(lines.size());
  std::iota(indices.rbegin(), indices.rend(), 0);
  return indices;
}

std::vector<PseudoCodeBand> bandsOf(const std::vector<Line>& lines) {
  return pseudoCodeBands(lastToFirst(lines), lines, 10);
}

TEST(PseudoCode, AListingHasAKeywordAnchorOrCountedSteps) {
  const std::vector<const char*> listings[] = {
      {"Require: a graph G", "x ← 0", "Ensure: a tree T"},
      {"for each v do", "END FOR", "return x"},
      {"1: x ← 0", "2: y ← 1", "3: return x"},
      {"1: x ← 0", "2: y ← 1", "1: z ← 2"},
  };
  // The third row's bottom is at 700 - 2 * 12 = 676.
  for (const auto& texts : listings)
    EXPECT_THAT(bandsOf(rows(texts)), ElementsAre(PseudoCodeBand{676, 710})) << texts[2];

  // Counted steps must start at 1 and go on without a gap. One number here does not fit in 64
  // bits, and another is the largest signed one, which has no successor.
  const std::vector<const char*> others[] = {
      {"1: x", "2: y", "4: z"},
      {"2: x", "3: y", "4: z"},
      {"1: x", "2: y", "99999999999999999999: z"},
      {"1: x", "9223372036854775807: y", "0: z"},
      {"Input: x", "return x", "return y"},
      {"while x do", "if y then", "for z do"},
      {"Data: x", "If these seven rather long words hold then"},
  };
  for (const auto& texts : others) EXPECT_THAT(bandsOf(rows(texts)), IsEmpty()) << texts[0] << ", " << texts[1];
}

TEST(PseudoCode, WideWhiteSpacePartsListings) {
  // A pitch of 106 leaves 96 of white space, the most that still joins two rows.
  EXPECT_THAT(bandsOf(rows({"Input: x", "Output: y"}, 106)), ElementsAre(PseudoCodeBand{594, 710}));
  EXPECT_THAT(bandsOf(rows({"Input: x", "Output: y"}, 107)), IsEmpty());
  EXPECT_THAT(bandsOf(rows({"Input: x", "Output: y", "Prose", "Return it", "Data: z", "end if"}, 50)),
              ElementsAre(PseudoCodeBand{650, 710}, PseudoCodeBand{450, 510}));
}

TEST(PseudoCode, AListingGoesOnThroughCloseIndentedRows) {
  std::vector<Line> lines = rows({"Prose", "Input: x", "y ← x", "return y +", "z +", "More prose", "w"});
  // Row 4 goes on with the listing because it is indented by 6; row 6 is indented too, but prose
  // parts it from the listing.
  lines[4].quad.topLeft.x = lines[6].quad.topLeft.x = 78;
  EXPECT_THAT(pseudoCodeListingLines(lastToFirst(lines), lines), ElementsAre(1, 2, 3, 4));
  // The gap above row 4 grows from 2 to 7, too wide to go on.
  lines[4].quad.topLeft.y -= 5;
  EXPECT_THAT(pseudoCodeListingLines(lastToFirst(lines), lines), ElementsAre(1, 2, 3));
  EXPECT_THAT(pseudoCodeListingLines(std::vector<size_t>{0, 2}, lines), IsEmpty());
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
