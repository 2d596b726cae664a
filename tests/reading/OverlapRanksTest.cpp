/*
 * Compares two search structures, one for ranges and one for boxes, with a plain search that tries
 * each item. Random items and queries are drawn from one seeded source, and both ways must name
 * the same least rank, or none. Sizes start at zero, so the empty structure is covered too.
 */
#include "reading/OverlapRanks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quirela::ReadingModeLayoutEngine {
namespace {

// Both ends belong to a range, so 1 to 2 meets 2 to 3.
bool meet(double low, double high, double otherLow, double otherHigh) { return low <= otherHigh && otherLow <= high; }

// Gives the least rank among the items that the predicate accepts, or nothing if it accepts none.
// Equal ranks need no rule, since the rank is returned and not the item.
template <class Meets, class Item>
std::optional<Rank> leastByTrying(const std::vector<Item>& items, const Meets& meets) {
  std::optional<Rank> least;
  for (const Item& item : items) {
    const Rank rank = [&] {
      // A box keeps its rank in its horizontal range. The choice is made at compile time, because
      // a branch naming a member the type lacks would not compile.
      if constexpr (std::is_same_v<Item, RankedBox>) {
        return item.across.rank;
      } else {
        return item.rank;
      }
    }();
    if (meets(item) && (!least || rank < *least)) least = rank;
  }
  return least;
}

// Ends on a coarse grid share points often, and queries fall on them, between them and beyond them, so that every
// case of a range that holds an end, starts at one or stops at one is met many times over.
class Draws {
 public:
  double point() {
    // The 27 steps give -1 to 12 by halves. Halves are exact in a double, so ends that should be
    // equal are.
    const auto step = static_cast<double>(random_() % 27);
    return step / 2 - 1;
  }

  std::pair<double, double> range() {
    // Equal draws are allowed and give a range that is a single point.
    const double one = point();
    const double other = point();
    return {std::min(one, other), std::max(one, other)};
  }

  // A count of 0 would divide by zero; callers draw ranks only inside loops that a count of 0
  // never enters. Ranks may repeat or be left out.
  Rank rank(size_t count) { return static_cast<Rank>(random_() % count); }

 private:
  // The fixed seed makes each run draw the same values. A test has its own Draws, so the tests do
  // not depend on each other's order.
  std::mt19937_64 random_{16};
};

TEST(OverlapRanks, RangesGiveTheLeastRankOfThoseTheyMeet) {
  Draws draw;
  for (size_t count : {0, 1, 2, 3, 7, 40}) {
    for (int trial = 0; trial < 200; ++trial) {
      // Fresh items are drawn for each trial, and 20 queries are put to the same structure.
      std::vector<RankedRange> ranges;
      for (size_t index = 0; index < count; ++index) {
        const auto [low, high] = draw.range();
        const Rank rank = draw.rank(count);
        ranges.push_back({low, high, rank});
      }
      const RangeRanks ranks(ranges);
      for (int query = 0; query < 20; ++query) {
        const auto [low, high] = draw.range();
        const auto expected =
            leastByTrying(ranges, [&](const RankedRange& range) { return meet(range.low, range.high, low, high); });
        ASSERT_EQ(ranks.leastMeeting(low, high), expected) << count << " ranges, [" << low << ", " << high << "]";
      }
    }
  }
}

TEST(OverlapRanks, BoxesGiveTheLeastRankOfThoseTheyMeet) {
  Draws draw;
  for (size_t count : {0, 1, 2, 5, 30, 120}) {
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<RankedBox> boxes;
      for (size_t index = 0; index < count; ++index) {
        const auto [left, right] = draw.range();
        const auto [bottom, top] = draw.range();
        const Rank rank = draw.rank(count);
        boxes.push_back({{left, right, rank}, bottom, top});
      }
      const BoxRanks ranks(boxes);
      for (int query = 0; query < 30; ++query) {
        const auto [left, right] = draw.range();
        const auto [bottom, top] = draw.range();
        // A box must be met in both directions; one that shares only the width or only the height
        // does not count.
        const auto expected = leastByTrying(boxes, [&](const RankedBox& box) {
          return meet(box.across.low, box.across.high, left, right) && meet(box.bottom, box.top, bottom, top);
        });
        ASSERT_EQ(ranks.leastMeeting(left, right, bottom, top), expected)
            << count << " boxes, [" << left << ", " << right << "] x [" << bottom << ", " << top << "]";
      }
    }
  }
}

}  // namespace
}  // namespace quirela::ReadingModeLayoutEngine
