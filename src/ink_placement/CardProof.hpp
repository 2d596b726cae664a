// Strokes that belong to a row as a whole, which is nearly always a card. They never go to the text rungs.
#pragma once

#include "ink_placement/BlockIndex.hpp"
#include "ink_placement/PlacementTable.hpp"

namespace quirela::InkPlacementResolver {

// Places them on the bucket's own block, as far as its frame still holds them.
void placeRowStrokes(const Bucket& bucket, const Block& block, Rung rung, const Strokes& strokes,
                     PlacementTable& table);

// The bucket was written on a card.
bool hasCardEvidence(const Bucket& bucket);
// And it is known where on the page that card was.
bool hasCardRegion(const Bucket& bucket);

// For a bucket with a card region whose block is gone: places them on the one card that lies there now.
void placeOnOverlappingCard(const Bucket& bucket, const BlockIndex& blocks, const Strokes& strokes,
                            PlacementTable& table);

}  // namespace quirela::InkPlacementResolver
