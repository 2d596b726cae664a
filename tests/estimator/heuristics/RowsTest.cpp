/*
 * Checks how single rows of text are measured against their column and each other: which edges
 * they vote for, how large a gap is, when a row continues the one before, and which gap is usual
 * for a size. The plain cases start from one upper row with its bottom edge at 500 and change a
 * property at a time, often on both sides of a limit. The spacing tests instead edit shared rows
 * step by step, so their expectations hold only in the order written.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "estimator/heuristics/ColumnEdges.hpp"
#include "estimator/heuristics/RowGeometry.hpp"
#include "estimator/heuristics/RowSpacing.hpp"
#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

LineBuilder upperRow() { return LineBuilder("a row of text").at(72, 500); }

// The bottom edge drops by the gap and by the row's height, taken to equal its size: gap 18 and
// size 10 give a bottom of 472 and a top of 482, 18 under 500. A negative gap makes the rows
// overlap.
LineBuilder rowBelow(double gap, double size = 10) { return upperRow().size(size).at(72, 500 - gap - size); }

bool merges(const Line& line, const Line& previous) { return canMerge(line, &previous); }

TEST(ColumnEdges, TheRightEdgeIsTheFullestBucketAndTheRightmostOfEquals) {
  // The answers fit buckets three points wide that report their middle: 300.2, 300.9 and 301.4
  // share 300 to 303 and give 301.5. The 299 falls into the bucket below, which leaves two votes,
  // too few. NaN and 1e300 cast no vote.
  const std::pair<std::vector<double>, std::optional<double>> cases[] = {
      {{300.2, 300.9, 301.4, 250}, 301.5},
      {{299, 300, 301.6}, {}},
      {{360, 300, 300, 360, 300, 360}, 361.5},
      {{360, 300, 300, 360, 300, 360, 300}, 301.5},
      {{NAN, NAN, NAN, 1e300, 1e300, 1e300, -3, -3, -3}, -1.5},
  };
  for (const auto& [edges, voted] : cases) EXPECT_EQ(votedRightEdge(edges), voted) << testing::PrintToString(edges);
}

TEST(ColumnEdges, LeftEdgesAreElectedByWideRowsAndLieAColumnApart) {
  std::vector<Line> lines;
  for (int row = 0; row < 3; ++row) {
    for (const double left : {312, 84, 71}) lines.push_back(upperRow().at(left, 500).width(150));
    lines.push_back(upperRow().at(30, 500).width(149));
    lines.push_back(upperRow().at(45, 500).width(200).with(&Line::verbatimRun, -1));
  }
  // 84 is dropped as too near 72. The rows at 30 are one point too narrow to vote, and those at 45
  // belong to a verbatim run. Ten lines hold two rounds, so no edge gets a third vote.
  EXPECT_THAT(columnEdges(lines, 500), ElementsAre(72, 312));
  EXPECT_THAT(columnEdges(std::span(lines).first(10), 500), IsEmpty());
}

TEST(RowGeometry, AnIndentedLineStandsLevelOnlyCloseBehindItsNeighbour) {
  const auto piece = [](double left) { return upperRow().at(left, 502).width(50); };
  const Line text = upperRow().at(100, 500).width(100);
  EXPECT_TRUE(standsLevel(piece(400), text));
  EXPECT_FALSE(standsLevel(piece(199), text));
  EXPECT_FALSE(standsLevel(piece(400).size(10.6), text));
  EXPECT_FALSE(standsLevel(piece(400).at(400, 504), text));
  EXPECT_TRUE(standsLevel(piece(208).with(&Line::columnIndent, 20), text));
  EXPECT_FALSE(standsLevel(piece(215).with(&Line::columnIndent, 20), text));
  EXPECT_FALSE(standsLevel(piece(45).with(&Line::columnIndent, 20), text));
}

TEST(RowGeometry, AnInflatedRowIsMeasuredByItsGlyphsWhenTheySpeakForIt) {
  const Line above = upperRow();
  // The box touches the row above, a gap of 0. The glyphs sit on a baseline of 472 and reach from
  // 469 to 481, which gives 19 above and 469 - 460 = 9 below.
  const Line tall = LineBuilder("abcd").at(72, 470).height(30).withUnits();
  EXPECT_EQ(rowGap(above, tall), 19);
  EXPECT_EQ(rowGap(tall, upperRow().at(72, 450)), 9);

  Line twoBaselines = tall;
  twoBaselines.units[0].y += 11;
  EXPECT_EQ(rowGap(above, twoBaselines), 0);
  // A hanging glyph reaches down from its y, so it does not count as a second baseline. Its top,
  // 472 + 11 = 483, is now the highest: 500 - 483 = 17.
  twoBaselines.units[0].hangs = true;
  EXPECT_EQ(rowGap(above, twoBaselines), 17);

  Line fewGlyphs = tall;
  fewGlyphs.units.resize(1);
  EXPECT_EQ(rowGap(above, fewGlyphs), 0);
}

TEST(RowGeometry, RowsMergeWithinAGapThatDependsOnTheirSizes) {
  EXPECT_TRUE(merges(rowBelow(18), upperRow()));
  EXPECT_FALSE(merges(rowBelow(18.1), upperRow()));
  EXPECT_FALSE(merges(rowBelow(-23), upperRow()));
  EXPECT_FALSE(merges(rowBelow(2).page(1), upperRow()));
  EXPECT_FALSE(merges(rowBelow(2, 10.5), upperRow()));
  EXPECT_FALSE(canMerge(upperRow(), nullptr));

  const Line alsoTwelve = upperRow().with(&Line::significantSizes, {12});
  EXPECT_TRUE(merges(rowBelow(12.9, 12), alsoTwelve));
  EXPECT_FALSE(merges(rowBelow(13, 12), alsoTwelve));

  EXPECT_TRUE(merges(rowBelow(-40, 7).with(&Line::isInlineTail, true), upperRow()));
  EXPECT_FALSE(merges(rowBelow(2).height(10).size(NAN).with(&Line::isInlineTail, true), upperRow()));
}

TEST(RowGeometry, ContentsEntriesEndInLeadersAndMergeOnlyByTheirId) {
  for (const char* text : {"Methods . . . . 12", "....3 ", "序論・・…．\u3000\u3000１２"}) {
    EXPECT_TRUE(isTOCLeaderRow(LineBuilder(text))) << text;
  }
  // Four leaders are needed with at most one space between two of them; the double space in the
  // fourth text splits its leaders into two and two.
  for (const char* text : {"", "12", "Methods ... 12", ". .  . . 12", "Methods .... xii", ".... 1 2"}) {
    EXPECT_FALSE(isTOCLeaderRow(LineBuilder(text))) << text;
  }
  const std::string dots(1'000'000, '.');
  EXPECT_TRUE(isTOCLeaderRow(LineBuilder(dots + "7")));
  EXPECT_FALSE(isTOCLeaderRow(LineBuilder(dots)));

  LineBuilder entry = rowBelow(2).with(&Line::text, "Methods .... 12");
  EXPECT_FALSE(merges(entry, upperRow()));
  EXPECT_TRUE(merges(entry.with(&Line::tocRow, 4), upperRow().with(&Line::tocRow, 4)));
  EXPECT_FALSE(merges(rowBelow(2), upperRow().with(&Line::tocRow, 4)));
}

// Seven paragraph rows with the gaps 6, 5, 4, 3, 2 and 1 between them.
class RowSpacingTest : public testing::Test {
 protected:
  RowSpacingTest() {
    for (const double bottom : {700, 684, 669, 655, 642, 630, 619}) lines.push_back(upperRow().at(72, bottom));
  }

  // Each call builds a new RowSpacing, so a test may edit the vectors in between, as long as all
  // three stay equally long.
  std::map<double, double> usualGaps() const { return RowSpacing(lines, roles, inReferenceList).usualGaps(); }

  std::vector<Line> lines;
  std::vector<LineRole> roles = std::vector(7, LineRole::paragraph);
  std::vector<bool> inReferenceList = std::vector(7, false);
};

TEST_F(RowSpacingTest, IsTheUpperMedianOfFiveOrMoreGaps) {
  EXPECT_THAT(usualGaps(), ElementsAre(Pair(10, 4)));
  // The new size removes the gap of 6, and the median of 5, 4, 3, 2, 1 is 3. Moving the last row
  // sideways then removes the gap of 1, and four gaps are too few.
  lines[0].fontSize = 10.2;
  EXPECT_THAT(usualGaps(), ElementsAre(Pair(10, 3)));
  lines[6] = upperRow().at(300, 619);
  EXPECT_THAT(usualGaps(), IsEmpty());
}

TEST_F(RowSpacingTest, PassesOverTailsButNotOverOtherMatter) {
  for (const int position : {2, 5}) {
    lines.insert(lines.begin() + position, upperRow().with(&Line::isInlineTail, true));
  }
  roles.resize(lines.size(), LineRole::paragraph);
  inReferenceList.resize(lines.size());
  EXPECT_THAT(usualGaps(), ElementsAre(Pair(10, 4)));
  // As a caption the tail separates its neighbours, which costs the gap of 5. The reference mark
  // on the other tail then costs the gap of 3 and leaves four.
  roles[2] = LineRole::caption;
  EXPECT_THAT(usualGaps(), ElementsAre(Pair(10, 3)));
  inReferenceList[5] = true;
  EXPECT_THAT(usualGaps(), IsEmpty());
}

TEST_F(RowSpacingTest, NeverHasASizeThatIsNaN) {
  RowSpacing spacing;
  spacing.setUsualGap(10, 2);
  // NaN is equivalent to any key under the ordering of std::map, so storing it could overwrite the
  // gap for size 10.
  spacing.setUsualGap(NAN, 3);
  EXPECT_THAT(spacing.usualGaps(), ElementsAre(Pair(10, 2)));
  EXPECT_EQ(spacing.usualGap(NAN), std::nullopt);
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
