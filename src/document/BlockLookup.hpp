// Other ways through a model's blocks than the host's order. All of them borrow the blocks.
#pragma once

#include <unordered_map>
#include <vector>

#include "document/DocumentAST.hpp"

namespace quirela {

using BlockList = std::vector<const DocumentBlock*>;

BlockList inModelOrder(const DocumentAST& ast);
// By `readingOrder`; blocks of equal rank keep their order.
BlockList inRankOrder(BlockList blocks);
BlockList captionsAmong(BlockList blocks);

// Blocks by id. Of several with one id, the first is found.
class BlockIndex {
 public:
  explicit BlockIndex(const BlockList& blocks);
  explicit BlockIndex(const DocumentAST& ast) : BlockIndex(inModelOrder(ast)) {}

  // Null when no block has the id.
  const DocumentBlock* find(TextView id) const;

 private:
  std::unordered_map<TextView, const DocumentBlock*> blocks_;
};

}  // namespace quirela
