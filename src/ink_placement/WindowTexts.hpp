// The texts of the new document in window form, each made on first use, and the search for a window among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/NormalizedText.hpp"
#include "ink_placement/SuffixTexts.hpp"

namespace quirela::InkPlacementResolver {

class WindowTexts {
 public:
  struct Hit {
    size_t block = 0;
    int64_t position = 0;
  };

  struct Search {
    bool isFound = false;     // in some block
    std::optional<Hit> only;  // if it occurs nowhere else, not in an unshown text either
  };

  explicit WindowTexts(const BlockIndex& blocks);

  // Only for a text block.
  const NormalizedText& ofBlock(size_t block);
  const NormalizedText& ofUnshown(size_t unshown);

  // Looks through the texts on the pages and stops at the second hit.
  Search find(std::u16string_view window, PageRange pages);

 private:
  // The suffixes of all text blocks, in order: those that a window opens are neighbours. Each text ends in a separator
  // of its own, above every UTF-16 unit, so that no window runs from one text into the next. The texts stand in the
  // order in which the blocks are met by page, so that those on some pages are a span of them.
  struct Suffixes {
    std::vector<uint32_t> symbols;
    std::vector<uint32_t> starts;  // of the suffixes, sorted
    std::vector<uint32_t> blockStarts;
    std::vector<uint32_t> blocks;      // of each text, in the order of the symbols
    std::optional<SuffixTexts> texts;  // of the sorted suffixes, made once a search asks for only some texts
  };

  template <class Test>
  void scan(std::u16string_view window, PageRange pages, Test isEnough);
  template <class Test>
  void lookUp(std::u16string_view window, PageRange pages, Test isEnough);
  Suffixes sortSuffixes();
  static SuffixTexts textsOf(const Suffixes& suffixes);
  bool isWorthSorting(PageRange pages);

  const BlockIndex& blocks_;
  std::vector<std::optional<NormalizedText>> ofBlocks_;
  std::vector<std::optional<NormalizedText>> ofUnshown_;
  std::optional<Suffixes> suffixes_;
};

}  // namespace quirela::InkPlacementResolver
