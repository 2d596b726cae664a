#include "document/BlockLookup.hpp"

#include <algorithm>
#include <bit>

#include "platform/Sorting.hpp"

namespace quirela {
namespace {

// How many look-ups ahead each of the three reads of a look-up is fetched, each once the one before has come: enough
// to cover a miss to memory, few enough to stay in the cache.
constexpr size_t slotsFetchedAhead = 24;
constexpr size_t blocksFetchedAhead = 16;
constexpr size_t idsFetchedAhead = 8;

}  // namespace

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

const DocumentBlock* BlockIndex::find(TextView id) const { return find(id, TextHash{}(id)); }

std::vector<const DocumentBlock*> BlockIndex::findEach(std::span<const TextView> ids) const {
  std::vector<size_t> hashes(ids.size());
  std::ranges::transform(ids, hashes.begin(), TextHash{});
  std::vector<const DocumentBlock*> found(ids.size());
  for (size_t index = 0; index < ids.size(); ++index) {
    if (index + slotsFetchedAhead < ids.size()) __builtin_prefetch(&slots_[hashes[index + slotsFetchedAhead] & mask_]);
    if (index + blocksFetchedAhead < ids.size()) fetchBlockFor(hashes[index + blocksFetchedAhead]);
    if (index + idsFetchedAhead < ids.size()) fetchIdFor(hashes[index + idsFetchedAhead]);
    found[index] = find(ids[index], hashes[index]);
  }
  return found;
}

const DocumentBlock* BlockIndex::find(TextView id, size_t hash) const {
  for (size_t at = hash & mask_; slots_[at].block; at = (at + 1) & mask_) {
    if (slots_[at].hash == hash && slots_[at].block->id == id) return slots_[at].block;
  }
  return nullptr;
}

// The block, and then the id, that a look-up compares first, where its first slot holds a block of the same hash.
const DocumentBlock* BlockIndex::firstCandidateFor(size_t hash) const {
  const Slot& slot = slots_[hash & mask_];
  return slot.hash == hash ? slot.block : nullptr;
}

void BlockIndex::fetchBlockFor(size_t hash) const {
  if (const DocumentBlock* block = firstCandidateFor(hash)) __builtin_prefetch(block);
}

void BlockIndex::fetchIdFor(size_t hash) const {
  if (const DocumentBlock* block = firstCandidateFor(hash)) __builtin_prefetch(block->id.bytes().data());
}

}  // namespace quirela
