#include "estimator/heuristics/ReadingOrders.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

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
  return LineBuilder(text).at(left, bottom).with(&Line::columnIndent, left - 72);
}

LineBuilder row(double bottom) { return placed("some      words", 72, bottom); }
LineBuilder member(int64_t id, double bottom) { return placed("x", 200, bottom).with(&Line::equationCluster, id); }
LineBuilder tail(double left, double bottom) { return placed("i", left, bottom).with(&Line::isInlineTail, true); }

TEST(EquationClusterOrder, ReadsAClusterWholeAfterWhatStandsAboveIt) {
  const auto around = [](const Line& third, const Line& fourth) {
    return read(equationClusterOrder, {row(600), member(1, 500), third, fourth, member(1, 490), row(300)});
  };
  EXPECT_THAT(around(row(400), row(390)), ElementsAre(0, 1, 4, 2, 3, 5));
  EXPECT_THAT(around(row(504), row(505)), ElementsAre(0, 3, 1, 4, 2, 5));
  EXPECT_THAT(around(row(550), tail(100, 100)), ElementsAre(0, 2, 3, 1, 4, 5));
  EXPECT_THAT(around(tail(100, 550), row(550).at(73, 550)), ElementsAre(0, 1, 4, 2, 3, 5));
  EXPECT_THAT(around(member(2, 550), member(2, 540)), ElementsAre(0, 2, 3, 1, 4, 5));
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
  EXPECT_THAT(read(inlineTailOrder, {piece, row(503), row(501), row(501)}), ElementsAre(1, 2, 0, 3));
  EXPECT_THAT(read(inlineTailOrder, {piece, row(503), row(501).with(&Line::verbatimRun, 1)}), ElementsAre(1, 0, 2));
}

std::vector<size_t> readUnder(const Line& owner, std::vector<Line> lines) {
  lines.insert(lines.begin(), owner);
  for (Line& line : lines) line.ownerRow = 0;
  return read(inlineTailOrder, lines);
}

TEST(InlineTailOrder, ReadsAStackFromTheTopAndStacksFromTheLeft) {
  const std::vector<Line> tails{tail(106, 508).withUnits(), tail(100.02, 496).withUnits(), tail(100, 500),
                                tail(103, 504).withUnits(), tail(105, 507).withUnits(),    tail(101, 501).withUnits()};
  EXPECT_THAT(readUnder(row(500).withUnits(), tails), ElementsAre(0, 5, 4, 3, 6, 2, 1));
  EXPECT_THAT(readUnder(row(500), tails), ElementsAre(0, 2, 3, 6, 4, 5, 1));
}

TEST(InlineTailOrder, KeepsTailsWhoseStartIsNoOrdinaryNumber) {
  const std::vector<Line> tails{tail(NAN, 500), tail(INFINITY, 500), tail(2e300, 500), tail(1e300, 500), tail(NAN, 0)};
  EXPECT_THAT(readUnder(row(500).withUnits(), tails), ElementsAre(0, 4, 3, 2, 1, 5));
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
