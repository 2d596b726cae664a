#include "document/BlockLookup.hpp"

#include "platform/Sorting.hpp"

namespace quirela {

BlockList inModelOrder(const DocumentAST& ast) {
  BlockList blocks;
  blocks.reserve(ast.blocks.size());
  for (const DocumentBlock& block : ast.blocks) blocks.push_back(&block);
  return blocks;
}

BlockList inRankOrder(BlockList blocks) {
  stableSortBy(blocks, &DocumentBlock::readingOrder);
  return blocks;
}

BlockList captionsAmong(BlockList blocks) {
  std::erase_if(blocks, [](const DocumentBlock* block) { return block->kind != DocumentBlockKind::caption; });
  return blocks;
}

BlockIndex::BlockIndex(const BlockList& blocks) {
  blocks_.reserve(blocks.size());
  for (const DocumentBlock* block : blocks) blocks_.try_emplace(block->id, block);
}

const DocumentBlock* BlockIndex::find(TextView id) const { return lookUp(blocks_, id).value_or(nullptr); }

}  // namespace quirela
