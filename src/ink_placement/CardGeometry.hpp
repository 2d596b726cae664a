// A card is the picture of a figure, table or equation that reading mode crops from the page. A new estimation may move
// or resize the crop; these tests say whether ink drawn in the old frame still means the same in the new one. All are
// false for a region that is not four numbers.
#pragma once

#include <cstdint>
#include <optional>

#include "ink_placement/Input.hpp"

namespace quirela::InkPlacementResolver {

bool isFourNumbers(const Region& region);
bool sameRegion(const Region& a, const Region& b);
// Half of the smaller one.
bool overlapsByHalf(const Region& a, const Region& b);

// The margin that an estimator left around its figure crops; unknown without an estimator.
std::optional<double> figureCropPadding(std::optional<int64_t> estimator);
// All that the old crop showed is still shown.
bool figureCropContains(const Region& shown, const Region& stored, double storedPadding);
// What this one stroke was drawn over, or under, is still shown.
bool figureNoteHolds(const std::optional<CardPlace>& place, const Region& shown, const Region& stored,
                     double storedPadding);

// The frame in which a bucket's strokes were drawn, judged against the card that is shown now.
struct CardFrame {
  enum class Kind : uint8_t {
    frame,        // they were drawn in `region`
    changedAt,    // in `region` until `at`, and in `after` from then on
    overlapping,  // in `region`, of which some is no longer shown
    unchanged,
    unmatched,
  };

  Kind kind = Kind::unchanged;
  Region region;
  Timestamp at;
  Region after;

  // Settles `changedAt` by the time of writing.
  CardFrame forStroke(std::optional<double> writtenAt) const;
};

CardFrame cardFrame(const std::optional<ReadingInkBasis>& basis, const Block& card);

}  // namespace quirela::InkPlacementResolver
