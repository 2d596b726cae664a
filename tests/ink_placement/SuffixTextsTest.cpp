// The suffixes of a span of texts among a span of sorted suffixes, against a plain walk over them; and the suffixes
// sorted, against a plain sort.

#include "ink_placement/SuffixTexts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "ink_placement/SortedSuffixes.hpp"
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

// Texts of few symbols, of runs and repeats, where sorting by induction goes several levels deep, and of many symbols;
// with and without a separator of their own at the end of each text, as the window texts are joined.
TEST(SortedSuffixes, AreTheSuffixesInAscendingOrder) {
  test::SeededRandom random;
  for (int round = 0; round < 600; ++round) {
    const uint32_t alphabet = round % 4 == 0 ? 2 : round % 4 == 1 ? 4 : round % 4 == 2 ? 30 : 70'000;
    const size_t size = random.below(round % 10 == 0 ? 3'000 : 120);
    const size_t period = 1 + random.below(9);
    std::vector<uint32_t> symbols;
    uint32_t separator = alphabet;
    while (symbols.size() < size) {
      const size_t kind = random.below(4);
      if (kind == 0) {
        const auto symbol = static_cast<uint32_t>(random.below(alphabet));
        symbols.insert(symbols.end(), 1 + random.below(20), symbol);
      } else if (kind == 1 && symbols.size() >= period) {
        for (size_t step = 0, steps = random.below(40); step < steps; ++step)
          symbols.push_back(symbols[symbols.size() - period]);
      } else if (kind == 2 && round % 2 == 0) {
        symbols.push_back(separator++);
      } else {
        symbols.push_back(static_cast<uint32_t>(random.below(alphabet)));
      }
    }
    if (round % 2 == 0) symbols.push_back(separator++);
    const std::span<const uint32_t> text(symbols);

    std::vector<uint32_t> expected(symbols.size());
    std::iota(expected.begin(), expected.end(), uint32_t{0});
    std::ranges::sort(expected, [&](uint32_t a, uint32_t b) {
      return std::ranges::lexicographical_compare(text.subspan(a), text.subspan(b));
    });
    ASSERT_EQ(sortedSuffixes(symbols, separator), expected) << round;
  }
}

}  // namespace
}  // namespace quirela::InkPlacementResolver
