// Finds a bucket's block without searching any text. A bucket's number is made from its block's id, so the block with
// that number is the old one, unless the id has an ordinal: ordinals move when a like block appears or goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/PlacementTable.hpp"
#include "ink_placement/WindowTexts.hpp"

namespace quirela::InkPlacementResolver {

// For one bucket.
class NativeProof {
 public:
  // Nothing, which leaves the bucket to the other rungs; its block; or why none of its strokes can be placed.
  using Outcome = std::variant<std::monostate, NativeBlock, Reason>;

  NativeProof(const Bucket& bucket, const BlockIndex& blocks, WindowTexts& texts);

  Outcome find();

  // Ids ignore citations, case and spacing, so a block can keep its id while its offsets move.
  bool textHasChanged(NativeBlock native) const;
  // Each at its old index, even a negative one or one a little past the end.
  void placeTextStrokes(NativeBlock native, const Strokes& strokes, const Options& options,
                        PlacementTable& table) const;

 private:
  // The blocks from `start` up to `end`.
  struct Neighbourhood {
    size_t start;
    size_t end;

    bool contains(size_t block) const { return start <= block && block < end; }
  };

  std::optional<size_t> locate(const std::optional<Text>& id, std::optional<uint64_t> fingerprint) const;
  std::optional<Neighbourhood> betweenLongNeighbours() const;
  Outcome findAmong(Neighbourhood neighbourhood);
  Outcome findByNumber();

  bool setsItsTextTwice(size_t block, std::span<const size_t> among);
  bool isTooSlightToTell(const Block& block) const;
  bool liesOnOldPages(const Block& block) const;

  const Bucket& bucket_;
  const BlockIndex& blocks_;
  WindowTexts& texts_;
  std::optional<NativeBlock> numbered_;
  bool checksOrdinals_;
};

}  // namespace quirela::InkPlacementResolver
