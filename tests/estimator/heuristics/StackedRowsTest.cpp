/*
 * Checks how lines that were split off one printed row, such as the two halves of a small
 * fraction, are found again and tied together under one row number, and how many of their glyphs
 * stand above or below each other. The rows are built from lines placed by baseline around y =
 * 400. The marking tests translate the result into a string with one letter per line, in the order
 * of the input and not from left to right. The counting tests hand over the head and its tails
 * directly, without any marking before.
 */
#include "estimator/heuristics/StackedRows.hpp"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "estimator/heuristics/StackedUnits.hpp"
#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;
using testing::ElementsAre;

// A line whose baseline lies `rise` points above that of the row under test.
Line raised(TextView text, double left, double rise, double size = 10, FaceClass face = FaceClass::text) {
  // The glyphs' baseline lies a fifth of the size above the bottom edge, so that fifth is taken
  // off here: rise 4 at size 7 gives a bottom of 402.6 and a baseline of 404. Without it, small
  // pieces would miss the offset that a case names.
  return LineBuilder(text).size(size).at(left, 400 + rise - size / 5).withUnits(face);
}

// "the ratio 1/n stays small", with the fraction set in the gap between 145 and 155.
std::vector<Line> rowWithFraction(double rise = 0) {
  // Glyphs are half their size wide, so the nine characters from 100 end at 145, the fraction
  // covers 148 to 151.5, and the last line runs from 155 to 210.
  return {raised("the ratio", 100, rise), raised("1", 148, rise + 4, 7), raised("n", 148, rise - 4, 7),
          raised("stays small", 155, rise)};
}

// One letter for each line: H for the head of a stacked row, t for a tail of one.
std::string roles(std::vector<Line> lines) {
  int64_t nextRowID = 0;
  markStackedRows(lines, nextRowID);
  std::string letters;
  for (const Line& line : lines) letters += !line.stackedRow ? '.' : line.isInlineTail ? 't' : 'H';
  return letters;
}

TEST(StackedRows, NumbersRowsFromTheTopAndKeepsOlderMarks) {
  std::vector<Line> lines = rowWithFraction(-40);
  for (const Line& line : rowWithFraction()) lines.push_back(line);
  lines[0].isInlineTail = true;
  lines.push_back(LineBuilder("far away").at(100, 100).with(&Line::stackedRow, 3).with(&Line::isInlineTail, true));

  int64_t nextRowID = 7;
  markStackedRows(lines, nextRowID);

  std::vector<int64_t> ids;
  for (const Line& line : lines) ids.push_back(line.stackedRow.value_or(0));
  // The first four lines lie 40 points lower, so they get the later number although they come
  // first in the vector. The counter holds the last number given: from 7, the upper row takes 8
  // and the lower 9.
  EXPECT_THAT(ids, ElementsAre(9, 9, 9, 9, 8, 8, 8, 8, 3));
  EXPECT_EQ(nextRowID, 9);
  // The mark set on this line beforehand is stale: it is now the head of its row, so the pass has
  // to clear it.
  EXPECT_FALSE(lines[0].isInlineTail);
  EXPECT_TRUE(lines[8].isInlineTail);
}

TEST(StackedRows, TakesTheLinesThatBelongToTheRow) {
  const struct {
    const char* name;
    size_t index;
    Line replacement;
    const char* roles;
  } cases[] = {
      {"at the least offset", 2, raised("n", 148, -3, 7), "Httt"},
      {"too near the baseline", 2, raised("n", 148, -2.9, 7), "...."},
      {"a whole size away", 2, raised("n", 148, -10, 7), "...."},
      {"too small", 2, raised("n", 148, -4, 5), "...."},
      {"a word is no fragment", 2, raised("mean", 146, -4, 7), "...."},
      {"a single word on the row", 3, raised("is 2", 155, 0), "...."},
      {"one size beyond the row", 3, raised("stays small", 161.5, 0), "Httt"},
      {"further than that", 3, raised("stays small", 162, 0), "...."},
      {"a head without words", 0, raised("x = y + z", 100, 0), "Httt"},
  };
  // Each case swaps one line of the same row. Where the replacement breaks the row, its other
  // lines stay unmarked too. The fraction ends at 151.5, so a line at 161.5 is exactly one size of
  // 10 away and one at 162 is too far.
  for (const auto& c : cases) {
    std::vector<Line> lines = rowWithFraction();
    lines[c.index] = c.replacement;
    EXPECT_EQ(roles(lines), c.roles) << c.name;
  }
}

TEST(StackedRows, LeavesOutUnplacedLinesAndPiecesOverTheRowsGlyphs) {
  const auto withExtraPiece = [](const std::function<void(Line&)>& change) {
    std::vector<Line> lines = rowWithFraction();
    // The extra piece starts one point after the row's last glyph, at 211. When it is refused, the
    // four lines before it keep their marks; at 190 it would lie over the glyphs of the last line.
    change(lines.emplace_back(raised("2", 211, 4, 7)));
    return roles(lines);
  };
  EXPECT_EQ(withExtraPiece([](Line&) {}), "Htttt");
  EXPECT_EQ(withExtraPiece([](Line& line) { line = raised("2", 190, 4, 7); }), "Httt.");
  EXPECT_EQ(withExtraPiece([](Line& line) { line.verbatimRun = 1; }), "Httt.");
  EXPECT_EQ(withExtraPiece([](Line& line) { line.baseline.reset(); }), "Httt.");
  EXPECT_EQ(withExtraPiece([](Line& line) { line.units.clear(); }), "Httt.");
}

TEST(StackedRows, CountsAGlyphOfTheRowOnlyAsFarAsTheBoxOfItsLine) {
  std::vector<Line> lines = rowWithFraction();
  // This glyph now claims to reach 152, over the fraction, though its line ends at 145. Cut back
  // to the box, it covers nothing, and the row is still found.
  lines[0].units.back().x1 = 152;
  lines[3].units.front().x0 = 148;
  EXPECT_EQ(roles(lines), "Httt");
}

TEST(StackedRows, GrowsLeftwardsLineByLine) {
  std::vector<Line> lines{raised("a", 60, 0), raised("b", 74, 0), raised("c", 88, 0), raised("d", 40, 0)};
  for (const Line& line : rowWithFraction()) lines.push_back(line);
  // The row reaches c across 7 points, then b and a across 9 each. From a to d it is 15, more than
  // one size, so a is the head.
  EXPECT_EQ(roles(lines), "Htt.tttt");
}

StackedUnits stackedBeside(const std::vector<Line>& tails) {
  std::vector<const Line*> pointers;
  for (const Line& tail : tails) pointers.push_back(&tail);
  return stackedUnits(raised("the ratio", 100, 0), pointers);
}

TEST(StackedUnits, CountsWhatStandsAboveAndBelowEachOther) {
  const Line below = raised("n", 148, -4, 7);
  Line wide = raised("1", 130, 4, 7);
  // The wide unit ends at 150, after the "2" that starts behind it. A run has to remember its
  // furthest right edge, not that of its latest unit, or the n at 148 would seem to stand alone.
  wide.units[0].x1 = 150;
  Line miscounted = raised("1", 148, 4, 7);
  // Two characters with a single unit cannot be matched to each other, so the line adds nothing
  // and the n is left without a partner.
  miscounted.text = "12";
  const struct {
    const char* name;
    std::vector<Line> tails;
    size_t count;
  } cases[] = {
      {"a pair of scripts", {raised("1", 148, 4, 7), below}, 2},
      {"a lone script", {below}, 0},
      {"a lone script does not end a run", {raised("1", 148, 4, 7), raised("2", 157, 4, 7), below}, 2},
      {"a unit on the row does", {raised("1", 148, 4, 7), raised("x", 157, 0), below}, 0},
      {"nearly overlapping", {raised("1", 153.4, 4, 7), below}, 2},
      {"under the end of a wide unit", {wide, raised("2", 131, 4, 7), below}, 2},
      {"side by side", {raised("1", 153.5, 4, 7), below}, 0},
      {"full size, raised enough", {raised("1", 148, 4.5), below}, 2},
      {"full size, raised too little", {raised("1", 148, 4), below}, 0},
      {"in the row above", {raised("1", 148, 10), below}, 0},
      {"beyond the row's end", {raised("1", 161, 4, 7), raised("n", 161, -4, 7)}, 0},
      {"a prime", {raised("′", 148, 5), below}, 0},
      {"a lowered asterisk", {raised("1", 148, 5), raised("∗", 148, -4)}, 2},
      {"a root sign", {raised("1", 148, 5), raised("√", 148, -4)}, 0},
      {"punctuation", {raised(".", 148, 5), raised(",", 148, -4)}, 0},
      {"a word", {raised("mean", 140, 5), below}, 0},
      {"four variables", {raised("mean", 140, 5, 10, FaceClass::math), below}, 5},
      {"both halves of a surrogate pair", {raised("𝑥", 148, 5), below}, 3},
      {"units that do not match the text", {miscounted, below}, 0},
      {"a placeholder", {raised("\uFFFC", 148, 5)}, 1},
      {"a placeholder out of reach", {raised("\uFFFC", 148, 60)}, 0},
      {"placeholders far below", {raised("\uE000 \uE001", 140, -13)}, 2},
      {"a letter far below", {raised("\uE000 x", 140, -13)}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(stackedBeside(c.tails).count(), c.count) << c.name;
}

TEST(StackedUnits, BoxesAHangingPlaceholderBelowItsBaseline) {
  Line bracket = raised("\uE000\uE001", 146, 8);
  bracket.units[1].hangs = true;
  // Both baselines are at 408. The first box runs from 3 below to 9 above; the hanging one starts
  // at the baseline and goes down one size, to 398.
  EXPECT_THAT(stackedBeside({bracket}).boxes, ElementsAre(CGRect(146, 405, 5, 12), CGRect(151, 398, 5, 10)));
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
