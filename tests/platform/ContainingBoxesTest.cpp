/*
 * Compares two ways of finding the first box that contains another, a tree asked box by box and a
 * single pass over all questions, with plainly trying the boxes in turn. Random boxes cover ties,
 * infinities and edges that are not numbers; a second test spells out those cases by hand.
 */
#include "platform/ContainingBoxes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/BoxesByTrying.hpp"

namespace quirela {
namespace {

using test::firstByTrying;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Edges on a coarse grid meet often, so that every comparison is met with equal edges many times over; now and then
// an edge is infinite or not a number, and a box may be inside out.
class Draws {
 public:
  // The same seed draws the same boxes, so the count and seed in a failure's message are enough to
  // repeat it.
  explicit Draws(uint32_t seed) : random_(seed) {}

  double edge() {
    const uint32_t draw = random_() % 40;
    if (draw == 0) return infinity;
    if (draw == 1) return -infinity;
    if (draw == 2 && random_() % 8 == 0) return notANumber;
    // One of the thirteen values 0, 0.5 and so on up to 6.
    return static_cast<double>(draw % 13) / 2;
  }

  Extents box() {
    const double one = edge();
    const double other = edge();
    const double low = edge();
    const double high = edge();
    // One box in sixteen keeps its edges as drawn, which may leave it inside out.
    if (random_() % 16 == 0) return {one, low, other, high};
    // fmin and fmax pass over an edge that is not a number when the other is one, so here such an
    // edge survives only if both of its pair are; mostly it comes through the unsorted boxes
    // above.
    return {std::fmin(one, other), std::fmin(low, high), std::fmax(one, other), std::fmax(low, high)};
  }

 private:
  std::mt19937 random_;
};

// Asked one by one through the tree, and all together.
TEST(ContainingBoxes, FindsTheFirstBoxThatHoldsAsTryingEachInTurnWould) {
  for (const size_t count : {0, 1, 2, 3, 7, 31, 32, 100, 1'000}) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      Draws draws(seed * 1'000 + static_cast<uint32_t>(count));
      std::vector<Extents> boxes;
      for (size_t index = 0; index < count; ++index) boxes.push_back(draws.box());
      // Copies of earlier boxes, so that the first of equals must win.
      for (size_t index = 0; index < count / 4; ++index) boxes.push_back(boxes[index * 3 % count]);
      const ContainingBoxes tree(boxes);
      std::vector<Extents> questions;
      for (int question = 0; question < 2'000; ++question) {
        // Every fifth question is one of the boxes itself, which meets that box with all four
        // edges equal.
        questions.push_back(question % 5 == 0 && !boxes.empty() ? boxes[question % boxes.size()] : draws.box());
      }
      const auto together = ContainingBoxes::firstOfEach(boxes, questions);
      ASSERT_EQ(together.size(), questions.size());
      for (size_t question = 0; question < questions.size(); ++question) {
        const Extents& inner = questions[question];
        const auto expected = firstByTrying(boxes, inner);
        ASSERT_EQ(tree.first(inner), expected)
            << count << " boxes, seed " << seed << ", question " << question << ": " << inner.left << " "
            << inner.bottom << " " << inner.right << " " << inner.top;
        ASSERT_EQ(together[question], expected) << count << " boxes, seed " << seed << ", question " << question;
      }
    }
  }
}

TEST(ContainingBoxes, HoldsEdgesIncludedAndNothingThroughAnEdgeThatIsNotANumber) {
  const std::vector<Extents> boxes{{0, 0, 10, 10}, {notANumber, 0, 20, 20}, {-infinity, -infinity, infinity, infinity}};
  const ContainingBoxes tree(boxes);
  EXPECT_EQ(tree.first({0, 0, 10, 10}), 0U);
  // The top is past the first box, and the second fails by its left edge alone, so the unbounded
  // third one answers.
  EXPECT_EQ(tree.first({0, 0, 10, 10.5}), 2U);
  EXPECT_EQ(tree.first({infinity, 0, infinity, 1}), 2U);
  // Even the unbounded box does not hold this one, since no comparison with such an edge is true.
  EXPECT_EQ(tree.first({1, notANumber, 2, 3}), std::nullopt);
  EXPECT_EQ(ContainingBoxes({}).first({0, 0, 0, 0}), std::nullopt);
  const std::vector<Extents> questions{
      {0, 0, 10, 10}, {0, 0, 10, 10.5}, {infinity, 0, infinity, 1}, {1, notANumber, 2, 3}};
  EXPECT_EQ(ContainingBoxes::firstOfEach(boxes, questions),
            (std::vector<std::optional<size_t>>{0, 2, 2, std::nullopt}));
  // Without boxes there is still one empty answer for each of the four questions.
  EXPECT_EQ(ContainingBoxes::firstOfEach({}, questions), std::vector<std::optional<size_t>>(4));
}

}  // namespace
}  // namespace quirela
