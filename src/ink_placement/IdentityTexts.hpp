// The texts of the new document in the form that block ids are made from, each made on first use.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "document/BlockTextNormalizer.hpp"
#include "ink_placement/BlockIndex.hpp"
#include "platform/Lookup.hpp"

namespace quirela::InkPlacementResolver {

class IdentityTexts {
 public:
  explicit IdentityTexts(const BlockIndex& blocks)
      : blocks_(blocks), ofBlocks_(blocks.size()), ofUnshown_(blocks.document().unshownTexts.size()) {}

  const Text& ofBlock(size_t block) {
    return memoized(ofBlocks_[block], [&] { return BlockTextNormalizer::normalize(blocks_[block].lineJoinText()); });
  }

  const Text& ofUnshown(size_t unshown) {
    return memoized(ofUnshown_[unshown],
                    [&] { return BlockTextNormalizer::normalize(blocks_.document().unshownTexts[unshown].text); });
  }

 private:
  const BlockIndex& blocks_;
  std::vector<std::optional<Text>> ofBlocks_;
  std::vector<std::optional<Text>> ofUnshown_;
};

}  // namespace quirela::InkPlacementResolver
