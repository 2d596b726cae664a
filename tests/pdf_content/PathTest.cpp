#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "pdf_content/Path.hpp"

namespace quirela::test {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Bit for bit, so that a zero keeps its sign.
std::vector<uint64_t> bitsOf(const QuartzRect& rect) {
  return {std::bit_cast<uint64_t>(rect.x), std::bit_cast<uint64_t>(rect.y), std::bit_cast<uint64_t>(rect.width),
          std::bit_cast<uint64_t>(rect.height)};
}

// A point within the bounds changes them only where the union measures them anew: where the far edge, rounded, does
// not give back the size, or the size is a negative zero.
TEST(Path, APointWithinTheBoundsLeavesThemAsTheUnionWould) {
  struct Case {
    QuartzRect bounds;
    double x;
    double y;
    QuartzRect expected;
  };
  const std::vector<Case> cases{
      {{1, 2, 3, 4}, 2, 3, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 4, 6, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, 5, 3, {1, 2, 4, 4}},
      {{1, 2, 3, 4}, 0, 7, {0, 2, 4, 5}},
      // 1 + 1e-20 is 1, so the far edge is the near one, and the union measures the width as 0.
      {{1, 0, 1e-20, 0}, 1, 0, {1, 0, 0, 0}},
      {{0, 1, 0, 1e-20}, 0, 1, {0, 1, 0, 0}},
      {{0, 0, -0.0, 0}, 0, 0, {0, 0, 0, 0}},
      {{0, 0, 0, -0.0}, 0, 0, {0, 0, 0, 0}},
      {{-0.0, 0, 0, 0}, -0.0, 0, {-0.0, 0, 0, 0}},
      {{1, 2, 3, 4}, infinity, 3, {1, 2, 3, 4}},
      {{1, 2, infinity, 4}, 2, 3, {1, 2, infinity, 4}},
      {QuartzRect::null(), 5, 6, {5, 6, 0, 0}},
      {QuartzRect::infinite(), 5, 6, QuartzRect::infinite()},
  };
  for (const Case& test : cases) {
    Path path;
    path.bounds = test.bounds;
    path.include(test.x, test.y);
    EXPECT_EQ(bitsOf(path.bounds), bitsOf(test.expected))
        << test.bounds.x << " " << test.bounds.y << " " << test.bounds.width << " " << test.bounds.height << " with "
        << test.x << " " << test.y;
  }
}

}  // namespace
}  // namespace quirela::test
