// Other ways through a model's blocks than the host's order. All of them borrow the blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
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
// Such a table outgrows the cache, so the ids of a whole list are looked up together: the slot of an id further on,
// and then its block, are fetched while nearer ids are compared, and the list is found at the pace of memory rather
// than of one miss after another.
class BlockIndex {
 public:
  explicit BlockIndex(const BlockList& blocks);
  explicit BlockIndex(const DocumentAST& ast);

  // Null when no block has the id.
  const DocumentBlock* find(TextView id) const;
  // What `find` gives for each id, in order.
  std::vector<const DocumentBlock*> findEach(std::span<const TextView> ids) const;

 private:
  struct Slot {
    size_t hash = 0;
    const DocumentBlock* block = nullptr;  // null in a free slot
  };

  void makeRoomFor(size_t blockCount);
  void add(const DocumentBlock& block);
  const DocumentBlock* find(TextView id, size_t hash) const;
  const DocumentBlock* firstCandidateFor(size_t hash) const;
  void fetchBlockFor(size_t hash) const;
  void fetchIdFor(size_t hash) const;

  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// A question about blocks whose answer is worked out once for each. Where ids repeat, or many rows wait for the same
// neighbour, one long block is asked about any number of times.
//
// The blocks asked about are a model's, so each has a place in one small table of the model's blocks, which says where
// its answer is: a long document asks about most of its blocks, and a map would hold a node for each. Answers do not
// move once made.
template <class Answer>
class OncePerBlock {
 public:
  OncePerBlock(const DocumentAST& ast, std::function<Answer(const DocumentBlock&)> question)
      : question_(std::move(question)), blocks_(ast.blocks), answerAt_(ast.blocks.size(), unasked) {}

  const Answer& operator()(const DocumentBlock& block) {
    if (!isOfModel(block)) return memoized(others_[&block], [&] { return question_(block); });
    uint32_t& at = answerAt_[static_cast<size_t>(&block - blocks_.data())];
    if (at == unasked) {
      answers_.push_back(question_(block));
      at = static_cast<uint32_t>(answers_.size() - 1);
    }
    return answers_[at];
  }

 private:
  // A model's text is shorter than 2 GiB, and each of its blocks takes more than one byte of it.
  static constexpr uint32_t unasked = UINT32_MAX;

  bool isOfModel(const DocumentBlock& block) const {
    return std::less_equal<>{}(blocks_.data(), &block) && std::less<>{}(&block, blocks_.data() + blocks_.size());
  }

  std::function<Answer(const DocumentBlock&)> question_;
  std::span<const DocumentBlock> blocks_;
  std::vector<uint32_t> answerAt_;
  std::deque<Answer> answers_;
  std::unordered_map<const DocumentBlock*, std::optional<Answer>> others_;
};

}  // namespace quirela
