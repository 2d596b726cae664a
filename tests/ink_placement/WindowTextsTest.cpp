// A window looked up among the texts of a long document, by the places of a piece of it or among the sorted suffixes,
// against a plain scan of the blocks on the pages.

#include "ink_placement/WindowTexts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/Fakes.hpp"

namespace quirela::InkPlacementResolver {
namespace {

WindowTexts::Search scanned(WindowTexts& texts, const BlockIndex& blocks, std::u16string_view window, PageRange pages) {
  WindowTexts::Search search;
  blocks.textBlocks().anyOn(pages, [&](size_t block) {
    return texts.ofBlock(block).anyOccurrence(window, [&](int64_t position) {
      const WindowTexts::Hit hit{block, position};
      search = {.isFound = true, .only = search.isFound ? std::nullopt : std::optional(hit)};
      return !search.only;
    });
  });
  return search;
}

// Texts of few letters in long runs, and copies of one another's pieces, so that the pieces of a window stand in many
// places where the window does not; some blocks run over several pages.
Document randomDocument(test::SeededRandom& random) {
  const std::u16string letters = u"aaaab -c";
  Document document;
  std::vector<std::u16string> texts;
  for (size_t block = 0, count = 100 + random.below(300); block < count; ++block) {
    std::u16string text;
    while (text.size() < random.below(160)) {
      if (!texts.empty() && random.below(3) == 0) {
        const std::u16string& other = texts[random.below(texts.size())];
        const size_t start = random.below(other.size() + 1);
        text += other.substr(start, random.below(40));
      } else {
        const char16_t letter = letters[random.below(letters.size())];
        text += std::u16string(1 + random.below(random.below(4) == 0 ? 30 : 3), letter);
      }
    }
    texts.push_back(text);
    const auto page = static_cast<int64_t>(1 + random.below(8));
    document.blocks.push_back({.id = Text("b" + std::to_string(block)),
                               .kind = Text(random.below(9) == 0 ? "fig" : "p"),
                               .page = page,
                               .lastPage = page + static_cast<int64_t>(random.below(4) == 0 ? random.below(5) : 0),
                               .basis = LineJoinBasis::make(Text::fromUtf16(text), {})});
  }
  return document;
}

TEST(WindowTexts, FindAWindowWhereScanningThePagesFindsIt) {
  test::SeededRandom random(16);
  size_t onlyOnce = 0;
  size_t several = 0;
  for (int round = 0; round < 150; ++round) {
    const Document document = randomDocument(random);
    const BlockIndex blocks(document);
    WindowTexts texts(blocks);
    WindowTexts plain(blocks);
    for (int query = 0; query < 60; ++query) {
      const size_t block = random.below(document.blocks.size());
      if (!document.blocks[block].isTextBlock()) continue;
      const std::u16string& units = texts.ofBlock(block).units;
      const size_t start = random.below(units.size() + 1);
      std::u16string window = units.substr(start, 1 + random.below(random.below(3) == 0 ? 80 : 34));
      if (window.empty()) continue;
      if (random.below(6) == 0) window[random.below(window.size())] = u'b';
      const auto first = static_cast<int64_t>(random.below(14));
      const PageRange pages = random.below(3) == 0 ? PageRange{INT64_MIN, INT64_MAX}
                                                   : PageRange{first, first + static_cast<int64_t>(random.below(8))};

      const WindowTexts::Search expected = scanned(plain, blocks, window, pages);
      const WindowTexts::Search search = texts.find(window, pages);
      ASSERT_EQ(search.isFound, expected.isFound) << round << " " << query;
      ASSERT_EQ(search.only.has_value(), expected.only.has_value()) << round << " " << query;
      if (expected.only) {
        EXPECT_EQ(search.only->block, expected.only->block);
        EXPECT_EQ(search.only->position, expected.only->position);
      }
      onlyOnce += expected.only.has_value();
      several += expected.isFound && !expected.only;
    }
  }
  EXPECT_GT(onlyOnce, 500u);
  EXPECT_GT(several, 1'000u);
}

}  // namespace
}  // namespace quirela::InkPlacementResolver
