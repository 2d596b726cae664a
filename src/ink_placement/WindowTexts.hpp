// The texts of the new document in window form, each made on first use, and the search for a window among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/NormalizedText.hpp"
#include "ink_placement/SuffixTexts.hpp"
#include "platform/Buffer.hpp"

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
  //
  // Sorting them reads the text at random over and over, which costs the more for each unit the longer the text. So a
  // window is looked for first among the places where a piece of its length `gramLength` begins, which a table by the
  // piece's hash gives; only when that would mean passing over many places, or the window is shorter, are the
  // suffixes sorted. Both find the same places. The table is not made for a window whose pieces both stand in so many
  // places, nor once the suffixes are sorted.
  //
  // What grows with the whole document is held in buffers, which take huge pages where the system has them.
  using Words = std::vector<uint32_t, BufferAllocator<uint32_t>>;
  struct Grams {
    unsigned shift = 0;  // of a piece's mixed hash, which leaves the number of its list
    Words listEnds;      // of each list, in `starts`
    Words starts;        // of the pieces, list by list, each list ascending
  };
  struct Suffixes {
    Words symbols;
    std::optional<std::vector<uint32_t>> starts;  // of the suffixes, sorted
    std::optional<Grams> grams;
    std::vector<uint32_t> blockStarts;
    std::vector<uint32_t> blocks;      // of each text, in the order of the symbols
    std::optional<SuffixTexts> texts;  // of the sorted suffixes, made once a search asks for only some texts
  };

  template <class Test>
  void scan(std::u16string_view window, PageRange pages, Test isEnough);
  template <class Test>
  void lookUp(std::u16string_view window, PageRange pages, Test isEnough);
  template <class Test>
  bool lookUpByGrams(const Suffixes& suffixes, std::u16string_view window, PageRange pages, bool isEveryText,
                     Test isEnough) const;
  Suffixes joinedTexts();
  static Grams gramsOf(std::span<const uint32_t> symbols);
  static SuffixTexts textsOf(const Suffixes& suffixes);
  bool isWorthSorting(PageRange pages);

  const BlockIndex& blocks_;
  std::vector<std::optional<NormalizedText>> ofBlocks_;
  std::vector<std::optional<NormalizedText>> ofUnshown_;
  std::optional<Suffixes> suffixes_;
};

}  // namespace quirela::InkPlacementResolver
