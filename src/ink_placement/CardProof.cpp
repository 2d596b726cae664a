/*
 * Places a bucket's strokes on a block, or records for each stroke why it cannot be placed.
 * placeRowStrokes serves a block that the caller has already chosen, while placeOnOverlappingCard
 * finds the card itself by comparing regions. Both work out one frame for the bucket and then pass
 * each stroke through placeInFrame, so strokes of one bucket can end differently.
 */
#include "ink_placement/CardProof.hpp"

#include <optional>
#include <variant>
#include <vector>

#include "ink_placement/BucketEvidence.hpp"
#include "ink_placement/CardGeometry.hpp"

namespace quirela::InkPlacementResolver {
namespace {

using Kind = CardFrame::Kind;

std::variant<RowPlace, Reason> placeInFrame(const Stroke& stroke, const CardFrame& bucketFrame, const Bucket& bucket,
                                            const Block& block, Rung rung) {
  const CardFrame frame = bucketFrame.forStroke(stroke.writtenAt);
  // The place carries no regions here, unlike the one at the end, which gives the old frame and
  // the new one.
  if (frame.kind == Kind::unchanged) return RowPlace{block.id, rung};
  if (frame.kind == Kind::unmatched) return Reason::cardRegionChanged;
  if (frame.kind == Kind::overlapping) {
    const double padding = figureCropPadding(bucket.basis->estimator).value_or(0);
    // An overlapping frame arises only where the basis and the card both have a region, so both
    // can be dereferenced.
    if (!figureNoteHolds(stroke.cardPlace, *block.region, frame.region, padding)) return Reason::cardRegionChanged;
  }
  return RowPlace{block.id, rung, frame.region, block.region};
}

std::vector<size_t> overlappingCards(const Bucket& bucket, const BlockIndex& blocks) {
  const auto page = bucket.basis->page ? bucket.basis->page : oldPage(bucket);
  // Without a page in the basis or the identity the range spans every page, and the overlap alone
  // narrows the cards down.
  std::vector<size_t> cards = blocks.cards().allOn({page.value_or(INT64_MIN), page.value_or(INT64_MAX)});
  std::erase_if(cards, [&](size_t card) {
    return !blocks[card].region || !overlapsByHalf(*bucket.basis->region, *blocks[card].region);
  });
  return cards;
}

// Why the card cannot be the one that the bucket was written on.
std::optional<Reason> objectionTo(const Block& card, const Bucket& bucket) {
  const bool isEquation = card.kind == "eq";
  // Only a mismatch between equation and non-equation counts: ink from a figure may still go to a
  // table, and an unknown kind is no objection.
  if (const auto token = kindToken(bucket); token && (*token == "eq") != isEquation) return Reason::cardRegionChanged;
  // A float with a caption is anchored to the caption's block.
  const auto& oldKind = bucket.basis->kind;
  // Old kind "caption" on a card now without one is refused, as is another kind on a card that now
  // has one. Where either side is unknown the test is skipped.
  if (!isEquation && card.hasCaption && oldKind && (*oldKind == "caption") != *card.hasCaption) {
    return Reason::cardCaptionChanged;
  }
  return std::nullopt;
}

CardFrame frameOnOverlappingCard(const Bucket& bucket, const Block& card) {
  const Region& stored = *bucket.basis->region;
  if (card.kind == "eq") {
    // The overlap is proof enough for an equation, even where its frames are unmatched.
    const CardFrame frame = cardFrame(bucket.basis, card);
    // `changedAt` is kept so that each stroke is still settled by its time; any other result
    // becomes the stored region.
    return frame.kind == Kind::changedAt ? frame : CardFrame{Kind::frame, stored};
  }
  if (const auto padding = figureCropPadding(bucket.basis->estimator)) {
    // The card already overlaps by half, so a crop that is not wholly contained is left to the
    // test of each stroke instead of being refused.
    return {figureCropContains(*card.region, stored, *padding) ? Kind::frame : Kind::overlapping, stored};
  }
  return {sameRegion(stored, *card.region) ? Kind::frame : Kind::unmatched, stored};
}

}  // namespace

void placeRowStrokes(const Bucket& bucket, const Block& block, Rung rung, const Strokes& strokes,
                     PlacementTable& table) {
  // A block that is not a card has no crop to compare, so its strokes are placed without regions.
  const CardFrame frame = block.isCard() ? cardFrame(bucket.basis, block) : CardFrame{Kind::unchanged};
  for (const Stroke* stroke : strokes) table.set(*stroke, placeInFrame(*stroke, frame, bucket, block, rung));
}

// Either a card kind or a region is enough here, even one without a proven source; hasCardRegion
// asks for more.
bool hasCardEvidence(const Bucket& bucket) {
  return Block::isCardKind(kindToken(bucket).value_or("")) || (bucket.basis && bucket.basis->region);
}

bool hasCardRegion(const Bucket& bucket) {
  const auto& basis = bucket.basis;
  return basis && basis->hasProvenSource() && basis->region && isFourNumbers(*basis->region);
}

// Needs a bucket for which hasCardRegion holds, since the basis and its region are dereferenced
// without a check.
void placeOnOverlappingCard(const Bucket& bucket, const BlockIndex& blocks, const Strokes& strokes,
                            PlacementTable& table) {
  const std::vector<size_t> cards = overlappingCards(bucket, blocks);
  // Two candidates are not ranked by how much they overlap; every stroke is refused instead.
  if (cards.size() != 1) return table.setAll(strokes, cards.empty() ? Reason::noCardOverlap : Reason::severalCards);
  const Block& card = blocks[cards.front()];
  if (const auto objection = objectionTo(card, bucket)) return table.setAll(strokes, *objection);

  const CardFrame frame = frameOnOverlappingCard(bucket, card);
  for (const Stroke* stroke : strokes) table.set(*stroke, placeInFrame(*stroke, frame, bucket, card, Rung::card));
}

}  // namespace quirela::InkPlacementResolver
