/*
 * Makes one pass over the document's blocks to fill hash maps from ids, base ids and hashed bucket
 * numbers to block positions, then groups text blocks, cards and unshown texts by page. The index
 * holds the document by reference and hands out positions in it, so the document must outlive the
 * index and keep its blocks in place.
 */
#include "ink_placement/BlockIndex.hpp"

#include <utility>

#include "ink/ReadingInkGeometry.hpp"
#include "platform/Lookup.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Follows the block id in what a block's second bucket number is made from.
constexpr TextView secondarySuffix = "\u001F2";

}  // namespace

BlockIndex::BlockIndex(const Document& document) : document_(document) {
  std::vector<ItemsByPage::Entry> textBlocks;
  std::vector<ItemsByPage::Entry> cards;
  for (size_t index = 0; index < document.blocks.size(); ++index) {
    const Block& block = document.blocks[index];
    // try_emplace leaves an existing entry alone, which is how the first of several blocks with
    // one id or number wins.
    byID_.try_emplace(block.id, index);
    byBase_[baseID(block.id)].push_back(index);
    primaryByNumber_.try_emplace(ReadingInkGeometry::fnv1a(block.id), index);
    secondaryByNumber_.try_emplace(ReadingInkGeometry::fnv1a(block.id + secondarySuffix), index);
    if (block.isTextBlock()) textBlocks.push_back({block.pages(), index});
    if (block.isCard()) cards.push_back({PageRange::only(block.page), index});
  }
  textBlocks_ = ItemsByPage(std::move(textBlocks));
  cards_ = ItemsByPage(std::move(cards));

  std::vector<ItemsByPage::Entry> unshown;
  for (const auto& text : document.unshownTexts) {
    // The size is read before the push, so it is the position of the text in unshownTexts.
    unshown.push_back({PageRange::between(text.page, text.lastPage), unshown.size()});
  }
  unshownTexts_ = ItemsByPage(std::move(unshown));
}

std::optional<size_t> BlockIndex::withID(TextView id) const { return lookUp(byID_, id); }

std::span<const size_t> BlockIndex::withBaseID(TextView base) const {
  const auto entry = byBase_.find(base);
  return entry == byBase_.end() ? std::span<const size_t>() : entry->second;
}

std::optional<NativeBlock> BlockIndex::withNumber(int64_t number) const {
  // A number that is primary for one block and secondary for another goes to the primary one,
  // whatever their order.
  if (const auto block = lookUp(primaryByNumber_, number)) return NativeBlock{*block, Rung::native};
  if (const auto block = lookUp(secondaryByNumber_, number)) return NativeBlock{*block, Rung::nativeSecondary};
  return std::nullopt;
}

}  // namespace quirela::InkPlacementResolver
