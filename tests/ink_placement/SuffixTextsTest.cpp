// The suffixes of a span of texts among a span of sorted suffixes, against a plain walk over them.

#include "ink_placement/SuffixTexts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "support/Fakes.hpp"

namespace quirela::InkPlacementResolver {
namespace {

TEST(SuffixTexts, FindsEverySuffixOfTheTextsAskedForAndNoOther) {
  test::SeededRandom random;
  for (int round = 0; round < 300; ++round) {
    const size_t count = 1 + random.below(round % 3 == 0 ? 3 : 70);
    const size_t size = random.below(200);
    std::vector<uint32_t> texts(size);
    for (uint32_t& text : texts) text = static_cast<uint32_t>(random.below(count));
    std::vector<uint32_t> starts(size);
    std::iota(starts.begin(), starts.end(), uint32_t{1000});
    for (size_t i = size; i > 1; --i) std::swap(starts[i - 1], starts[random.below(i)]);
    const SuffixTexts index(texts, starts, count);

    for (int query = 0; query < 20; ++query) {
      const size_t first = random.below(size + 1);
      const size_t last = first + random.below(size - first + 1);
      const size_t lowest = random.below(count + 1);
      const size_t highest = lowest + random.below(count - lowest + 2);
      std::vector<uint32_t> expected;
      for (size_t position = first; position < last; ++position) {
        if (texts[position] >= lowest && texts[position] < highest) expected.push_back(starts[position]);
      }
      std::vector<uint32_t> found;
      EXPECT_FALSE(index.any(first, last, lowest, highest, [&](uint32_t start) {
        found.push_back(start);
        return false;
      }));
      std::ranges::sort(expected);
      std::ranges::sort(found);
      ASSERT_EQ(found, expected) << round << " " << query;

      // It stops where the test says so.
      if (expected.empty()) continue;
      size_t calls = 0;
      EXPECT_TRUE(index.any(first, last, lowest, highest, [&](uint32_t) { return ++calls == 1; }));
      EXPECT_EQ(calls, 1);
    }
  }
}

}  // namespace
}  // namespace quirela::InkPlacementResolver
