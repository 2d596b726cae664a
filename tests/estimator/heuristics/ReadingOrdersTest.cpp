/*
 * Tests two reorderings of lines: one reads the members of an equation cluster together, and the
 * other puts each inline tail behind the row that owns it. Both take pointers to lines and return
 * positions in that input, so expected orders are lists of input indices. Small cases fix the
 * single rules, a deep nesting and odd numbers test the extremes, and random pages compare tail
 * ownership with a plain search over the rows.
 */
#include "estimator/heuristics/ReadingOrders.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

#include "estimator/heuristics/RowLevel.hpp"
#include "support/Fakes.hpp"
#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;
using testing::ElementsAre;

using Order = std::vector<size_t> (*)(std::span<const Line* const>);

std::vector<size_t> read(Order order, const std::vector<Line>& lines) {
  std::vector<const Line*> pointers;
  for (const Line& line : lines) pointers.push_back(&line);
  return order(pointers);
}

// A line of the column whose edge is at 72.
LineBuilder placed(TextView text, double left, double bottom) {
  // The indent cancels the shift from 72, so lines placed at different lefts still share one
  // column edge.
  return LineBuilder(text).at(left, bottom).with(&Line::columnIndent, left - 72);
}

// The six spaces leave a gap between the words, where a raised or lowered tail can stand without
// touching a glyph.
LineBuilder row(double bottom) { return placed("some      words", 72, bottom); }
LineBuilder member(int64_t id, double bottom) { return placed("x", 200, bottom).with(&Line::equationCluster, id); }
LineBuilder tail(double left, double bottom) { return placed("i", left, bottom).with(&Line::isInlineTail, true); }

TEST(EquationClusterOrder, ReadsAClusterWholeAfterWhatStandsAboveIt) {
  const auto around = [](const Line& third, const Line& fourth) {
    // Cluster 1 holds the indices 1 and 4 and spans 490 to 510; the two lines between them are
    // read either before or after it.
    return read(equationClusterOrder, {row(600), member(1, 500), third, fourth, member(1, 490), row(300)});
  };
  EXPECT_THAT(around(row(400), row(390)), ElementsAre(0, 1, 4, 2, 3, 5));
  // The row at 505 has its middle at 510, level with the cluster's top, and is read first; the row
  // at 504 falls just short.
  EXPECT_THAT(around(row(504), row(505)), ElementsAre(0, 3, 1, 4, 2, 5));
  EXPECT_THAT(around(row(550), tail(100, 100)), ElementsAre(0, 2, 3, 1, 4, 5));
  // Moving the row to 73 without changing its indent gives it another column edge, so it is not
  // read ahead, although it stands higher.
  EXPECT_THAT(around(tail(100, 550), row(550).at(73, 550)), ElementsAre(0, 1, 4, 2, 3, 5));
  EXPECT_THAT(around(member(2, 550), member(2, 540)), ElementsAre(0, 2, 3, 1, 4, 5));
  // The second cluster reaches from above the first to below it, so it is not read ahead.
  EXPECT_THAT(around(member(2, 550), member(2, 440)), ElementsAre(0, 1, 4, 2, 3, 5));
}

TEST(EquationClusterOrder, NestsAsDeeplyAsTheIdsSay) {
  constexpr size_t depth = 50'000;
  std::vector<Line> clusters;
  for (size_t level = 0; level < depth; ++level) {
    clusters.push_back(member(static_cast<int64_t>(level), 20 * static_cast<double>(level)));
  }
  std::vector<const Line*> lines(2 * depth);
  std::vector<size_t> innermostFirst;
  for (size_t level = depth; level-- > 0;) {
    // Each level wraps the next and higher levels stand higher, so the innermost is read first.
    // With a depth of 3, the levels in the input are 0 1 2 2 1 0 and the expected order is 2, 3,
    // 1, 4, 0, 5. At the real depth, one nested call per level could exhaust the stack.
    for (const size_t at : {level, 2 * depth - 1 - level}) {
      lines[at] = &clusters[level];
      innermostFirst.push_back(at);
    }
  }
  EXPECT_TRUE(equationClusterOrder(lines) == innermostFirst);
}

TEST(InlineTailOrder, FindsTheOwnerByMarkThenByBoxThenByBaseline) {
  const std::vector<size_t> afterFirst{0, 3, 1, 2};
  const std::vector<size_t> afterSecond{0, 1, 3, 2};
  const std::vector<size_t> inPlace{0, 1, 2, 3};
  // The tail is at index 3, behind the rows at 600, 500 and 400. Its marks come first: a stack
  // without a head leaves it in place even inside a row's box, while an owner that is gone falls
  // back to the box. By baseline, 9 up or 8 down still reaches the row at 500, but 9.5 up does
  // not.
  const struct {
    const char* name;
    Line tail;
    std::vector<size_t> order;
  } cases[] = {
      {"in a row's box", tail(100, 500), afterSecond},
      {"of a stacked row", tail(100, 500).with(&Line::stackedRow, 4), afterFirst},
      {"of a stacked row without a head", tail(100, 500).with(&Line::stackedRow, 5), inPlace},
      {"with a named owner", tail(100, 500).with(&Line::ownerRow, 0), afterFirst},
      {"with an owner that is gone", tail(100, 500).with(&Line::ownerRow, 9), afterSecond},
      {"in a cluster", tail(100, 500).with(&Line::equationCluster, 1), inPlace},
      {"in a table of contents", tail(100, 500).with(&Line::tocRow, 1), inPlace},
      {"in another column", tail(100, 500).with(&Line::columnIndent, 0), inPlace},
      {"left of the row", tail(70, 500), inPlace},
      {"raised over a gap", tail(100, 509).withUnits(), afterSecond},
      {"raised too far", tail(100, 509.5).withUnits(), inPlace},
      {"lowered under a gap", tail(100, 492).withUnits(), afterSecond},
      {"raised over a glyph", tail(80, 509).withUnits(), inPlace},
  };
  const Line marked = row(600).with(&Line::stackedRow, 4).with(&Line::ownerRow, 0);
  for (const auto& c : cases) {
    EXPECT_EQ(read(inlineTailOrder, {marked, row(500).withUnits(), row(400), c.tail}), c.order) << c.name;
  }
}

TEST(InlineTailOrder, PrefersTheNearestRowOutsideListings) {
  const Line piece = tail(100, 500);
  // The tops of the rows are 3, 1 and 1 above the tail's, so the first of the two nearest owns it.
  // Once the nearer row belongs to a listing, the one at 503 takes over.
  EXPECT_THAT(read(inlineTailOrder, {piece, row(503), row(501), row(501)}), ElementsAre(1, 2, 0, 3));
  EXPECT_THAT(read(inlineTailOrder, {piece, row(503), row(501).with(&Line::verbatimRun, 1)}), ElementsAre(1, 0, 2));
}

// The owner of a loose tail as the rules define it, row by row: the nearest row whose box holds the tail's middle, else
// the nearest whose scripts reach its baseline over a gap, the first of equals; only rows that begin left of the tail
// in its column count.
std::optional<size_t> ownerByEveryRow(const std::vector<Line>& lines, const Line& tail) {
  std::optional<size_t> best;
  double bestDistance = 0;
  const auto offer = [&](size_t index, double distance) {
    // The strict comparison keeps the earlier row when two are equally near.
    if (!best || distance < bestDistance) best = index, bestDistance = distance;
  };
  const auto standsBefore = [&](const Line& row) {
    return !row.isInlineTail && !row.verbatimRun && row.left() <= tail.left() &&
           std::abs(row.columnLeft() - tail.columnLeft()) < 1.0;
  };
  const double middle = tail.centerY();
  for (size_t index = 0; index < lines.size(); ++index) {
    const Line& row = lines[index];
    const double distance = row.top() - tail.top();
    // A row's top may lie below the tail's by up to half the tail's size, 5 for a size of 10. A
    // height that is NaN fails these comparisons, so such a row is never offered here.
    if (standsBefore(row) && row.bottom() <= middle && row.top() >= middle && distance >= -0.5 * tail.fontSize) {
      offer(index, distance);
    }
  }
  // A row whose box holds the tail wins over any baseline, and without a baseline there is nothing
  // more to measure.
  if (best || !tail.baseline) return best;
  const double left = tail.units.empty() ? tail.left() : tail.units.front().x0;
  const double right = tail.units.empty() ? tail.right() : tail.units.back().x1;
  for (size_t index = 0; index < lines.size(); ++index) {
    const Line& row = lines[index];
    const auto level = RowLevel::of(row);
    if (standsBefore(row) && level && level->reachesScriptAt(*tail.baseline) &&
        !level->isOccupiedBy(row, left, right)) {
      offer(index, level->distanceTo(*tail.baseline));
    }
  }
  return best;
}

// Pages of rows piled and scattered over a few columns, many at one height, with one tail among them.
TEST(InlineTailOrder, FindsTheOwnerThatEveryRowWouldBeHeldAgainst) {
  test::SeededRandom random;
  const auto pick = [&](std::initializer_list<double> values) {
    // A value listed twice is drawn twice as often; the list must not be empty.
    return *(values.begin() + random.below(values.size()));
  };
  for (int page = 0; page < 3'000; ++page) {
    std::vector<Line> lines;
    for (size_t count = random.below(30); count > 0; --count) {
      const double left = pick({72, 72, 80, 300, 72.5});
      LineBuilder line = placed("some      words", left, pick({400, 405, 409, 410, 412, 420, 500, NAN}));
      // Subtracting the chosen edge from the left sets the column to 72 or 300, whatever the
      // line's own start.
      line.size(pick({10, 10, 4, 30, 0, NAN})).with(&Line::columnIndent, left - pick({72, 72, 300}));
      if (random.below(4) == 0) line.height(pick({2, 40, 200}));
      if (random.below(2) == 0) line.withUnits();
      if (random.below(12) == 0) line.with(&Line::verbatimRun, 1);
      lines.push_back(line);
    }
    const double left = pick({100, 72, 320, 90});
    LineBuilder piece = tail(left, pick({400, 403, 407.5, 411, 415, 500}));
    piece.size(pick({5, 10})).with(&Line::columnIndent, left - pick({72, 300}));
    if (random.below(3) != 0) piece.withUnits();
    // The tail may go in at any place, the end included, so its owner can stand before or behind
    // it.
    const size_t at = random.below(lines.size() + 1);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), piece);

    std::vector<size_t> expected;
    const auto owner = ownerByEveryRow(lines, lines[at]);
    for (size_t index = 0; index < lines.size(); ++index) {
      // The tail leaves its place only if it has an owner, and then follows it directly. With the
      // tail at 0 and its owner at 2, four lines read 1, 2, 0, 3.
      if (index != at || !owner) expected.push_back(index);
      if (owner == index) expected.push_back(at);
    }
    ASSERT_EQ(read(inlineTailOrder, lines), expected) << page;
  }
}

std::vector<size_t> readUnder(const Line& owner, std::vector<Line> lines) {
  // The owner takes index 0, so the tail at position i of the argument appears as i + 1 in the
  // result.
  lines.insert(lines.begin(), owner);
  for (Line& line : lines) line.ownerRow = 0;
  return read(inlineTailOrder, lines);
}

TEST(InlineTailOrder, ReadsAStackFromTheTopAndStacksFromTheLeft) {
  const std::vector<Line> tails{tail(106, 508).withUnits(), tail(100.02, 496).withUnits(), tail(100, 500),
                                tail(103, 504).withUnits(), tail(105, 507).withUnits(),    tail(101, 501).withUnits()};
  // Starts from 100 to 105 make one stack, and 106 begins another, which is read last although it
  // stands highest. Under an owner without units, the tails are read from the left instead, and
  // 100.02 counts as level with 100, so those two keep their input order.
  EXPECT_THAT(readUnder(row(500).withUnits(), tails), ElementsAre(0, 5, 4, 3, 6, 2, 1));
  EXPECT_THAT(readUnder(row(500), tails), ElementsAre(0, 2, 3, 6, 4, 5, 1));
}

TEST(InlineTailOrder, KeepsTailsWhoseStartIsNoOrdinaryNumber) {
  const std::vector<Line> tails{tail(NAN, 500), tail(INFINITY, 500), tail(2e300, 500), tail(1e300, 500), tail(NAN, 0)};
  // Finite starts come first in rising order, then infinity, then the NaN starts. A plain
  // comparison with NaN would not give the consistent order that sorting requires.
  EXPECT_THAT(readUnder(row(500).withUnits(), tails), ElementsAre(0, 4, 3, 2, 1, 5));
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
