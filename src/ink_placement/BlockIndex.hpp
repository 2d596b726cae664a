// Looks up the blocks of the new document. A block is named by its position in the document; of several blocks with one
// id or number, the first counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "ink_placement/Input.hpp"
#include "ink_placement/ItemsByPage.hpp"

namespace quirela::InkPlacementResolver {

// A block that a bucket belongs to as it is, and what shows that.
struct NativeBlock {
  size_t block = 0;
  Rung rung = Rung::native;
};

class BlockIndex {
 public:
  explicit BlockIndex(const Document& document);

  const Document& document() const { return document_; }
  const Block& operator[](size_t block) const { return document_.blocks[block]; }
  size_t size() const { return document_.blocks.size(); }

  std::optional<size_t> withID(TextView id) const;
  // Ascending.
  std::span<const size_t> withBaseID(TextView base) const;
  // The block from whose id a bucket number was made; primary numbers go before secondary ones.
  std::optional<NativeBlock> withNumber(int64_t number) const;

  const ItemsByPage& textBlocks() const { return textBlocks_; }
  const ItemsByPage& cards() const { return cards_; }  // by their first page
  const ItemsByPage& unshownTexts() const { return unshownTexts_; }

 private:
  const Document& document_;
  std::unordered_map<TextView, size_t> byID_;
  std::unordered_map<TextView, std::vector<size_t>> byBase_;
  std::unordered_map<int64_t, size_t> primaryByNumber_;
  std::unordered_map<int64_t, size_t> secondaryByNumber_;
  ItemsByPage textBlocks_;
  ItemsByPage cards_;
  ItemsByPage unshownTexts_;
};

}  // namespace quirela::InkPlacementResolver
