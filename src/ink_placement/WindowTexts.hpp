// The texts of the new document in window form, each made on first use, and the search for a window among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/NormalizedText.hpp"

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
  struct Sample {
    uint32_t hash;
    uint32_t block;
    uint32_t position;
  };

  template <class Test>
  void scan(std::u16string_view window, PageRange pages, Test isEnough);
  template <class Test>
  void lookUp(std::u16string_view window, PageRange pages, Test isEnough);
  std::vector<Sample> takeSamples(size_t length);

  const BlockIndex& blocks_;
  std::vector<std::optional<NormalizedText>> ofBlocks_;
  std::vector<std::optional<NormalizedText>> ofUnshown_;
  std::map<size_t, std::optional<std::vector<Sample>>> samples_;  // for each length, by hash
};

}  // namespace quirela::InkPlacementResolver
