// The last resort when the old text is not known: an identity keeps the head of its block's normalised text. If one
// block alone opens the same way, ink within that head is still where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/IdentityTexts.hpp"

namespace quirela::InkPlacementResolver {

class HeadProof {
 public:
  struct Head {
    size_t block = 0;
    int64_t rawLength = 0;  // the line-join units that the head covers
  };

  HeadProof(const BlockIndex& blocks, IdentityTexts& texts) : blocks_(blocks), texts_(texts) {}

  // The head of a block that opens with thousands of citations or superscript digits may end early: see
  // `normalizingAlwaysAllowed`.
  std::optional<Head> find(TextView prefix, TextView kind);

 private:
  // By kind class and head.
  using Heads = std::map<std::pair<TextView, TextView>, std::vector<size_t>>;

  Heads makeHeads();

  const BlockIndex& blocks_;
  IdentityTexts& texts_;
  std::optional<Heads> heads_;
  std::map<size_t, std::optional<int64_t>> rawLengths_;  // by block
};

}  // namespace quirela::InkPlacementResolver
