#include "document/BlockLookup.hpp"

#include <bit>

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
  makeRoomFor(blocks.size());
  for (const DocumentBlock* block : blocks) add(*block);
}

BlockIndex::BlockIndex(const DocumentAST& ast) {
  makeRoomFor(ast.blocks.size());
  for (const DocumentBlock& block : ast.blocks) add(block);
}

void BlockIndex::makeRoomFor(size_t blockCount) {
  slots_.resize(std::bit_ceil(2 * blockCount + 1));
  mask_ = slots_.size() - 1;
}

void BlockIndex::add(const DocumentBlock& block) {
  const size_t hash = TextHash{}(block.id);
  size_t at = hash & mask_;
  for (; slots_[at].block; at = (at + 1) & mask_) {
    if (slots_[at].hash == hash && slots_[at].block->id == block.id) return;
  }
  slots_[at] = {hash, &block};
}

const DocumentBlock* BlockIndex::find(TextView id) const {
  const size_t hash = TextHash{}(id);
  for (size_t at = hash & mask_; slots_[at].block; at = (at + 1) & mask_) {
    if (slots_[at].hash == hash && slots_[at].block->id == id) return slots_[at].block;
  }
  return nullptr;
}

}  // namespace quirela
