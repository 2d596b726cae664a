// The items on a range of pages, against a plain walk over all of them: among items of one page and items that run
// over many, up to the largest page numbers.

#include "ink_placement/ItemsByPage.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/Fakes.hpp"

namespace quirela::InkPlacementResolver {
namespace {

TEST(ItemsByPage, MeetsTheItemsOnThePagesInTheOrderOfTheirFirstPages) {
  test::SeededRandom random;
  const auto page = [&] {
    switch (random.below(8)) {
      case 0: return INT64_MIN;
      case 1: return INT64_MAX;
      default: return static_cast<int64_t>(random.below(40)) - 5;
    }
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<ItemsByPage::Entry> entries(random.below(round % 4 == 0 ? 3 : 90));
    for (size_t item = 0; item < entries.size(); ++item) {
      const int64_t first = page();
      entries[item] = {random.below(3) == 0 ? PageRange::between(first, page()) : PageRange::only(first), item};
    }
    std::vector<ItemsByPage::Entry> byFirstPage = entries;
    std::ranges::stable_sort(byFirstPage, {}, [](const auto& entry) { return entry.pages.first; });
    const ItemsByPage index(entries);

    for (int query = 0; query < 30; ++query) {
      const PageRange pages = query % 5 == 0 ? PageRange{page(), page()} : PageRange::between(page(), page());
      std::vector<size_t> expected;
      for (const auto& entry : byFirstPage) {
        if (entry.pages.meets(pages)) expected.push_back(entry.item);
      }
      ASSERT_EQ(index.allOn(pages), expected) << round << " " << query;

      // Those that begin on the pages are a span, and the others reach into them from before it.
      std::vector<size_t> reaching;
      EXPECT_FALSE(index.anyReachingInto(pages, [&](size_t position) {
        reaching.push_back(index.item(position));
        return false;
      }));
      const auto [first, end] = index.startingOn(pages);
      for (size_t position = first; position < end; ++position) reaching.push_back(index.item(position));
      EXPECT_EQ(reaching, expected);

      // It stops where the test says so.
      if (expected.empty()) continue;
      size_t calls = 0;
      EXPECT_TRUE(index.anyOn(pages, [&](size_t) { return ++calls == expected.size(); }));
      EXPECT_EQ(calls, expected.size());
      EXPECT_TRUE(index.hasAtLeast(expected.size(), pages));
      EXPECT_FALSE(index.hasAtLeast(expected.size() + 1, pages));
    }
  }
}

}  // namespace
}  // namespace quirela::InkPlacementResolver
