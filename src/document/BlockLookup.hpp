// Other ways through a model's blocks than the host's order. All of them borrow the blocks.
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/DocumentAST.hpp"
#include "platform/Lookup.hpp"

namespace quirela {

using BlockList = std::vector<const DocumentBlock*>;

BlockList inModelOrder(const DocumentAST& ast);
// By `readingOrder`; blocks of equal rank keep their order.
BlockList inRankOrder(BlockList blocks);
BlockList captionsAmong(BlockList blocks);

// Blocks by id. Of several with one id, the first is found.
//
// Every row of a long document is looked up by id, so the index is one table of slots, twice as many as there are
// blocks, probed in turn from where the id's hash points: a look-up reads a slot or two and the one id it compares.
class BlockIndex {
 public:
  explicit BlockIndex(const BlockList& blocks);
  explicit BlockIndex(const DocumentAST& ast);

  // Null when no block has the id.
  const DocumentBlock* find(TextView id) const;

 private:
  struct Slot {
    size_t hash = 0;
    const DocumentBlock* block = nullptr;  // null in a free slot
  };

  void makeRoomFor(size_t blockCount);
  void add(const DocumentBlock& block);

  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// A question about blocks whose answer is worked out once for each. Where ids repeat, or many rows wait for the same
// neighbour, one long block is asked about any number of times.
template <class Answer>
class OncePerBlock {
 public:
  explicit OncePerBlock(std::function<Answer(const DocumentBlock&)> question) : question_(std::move(question)) {}

  const Answer& operator()(const DocumentBlock& block) {
    return memoized(answers_[&block], [&] { return question_(block); });
  }

 private:
  std::function<Answer(const DocumentBlock&)> question_;
  std::unordered_map<const DocumentBlock*, std::optional<Answer>> answers_;
};

}  // namespace quirela
