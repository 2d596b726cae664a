/*
 * Decides in which frame a bucket's ink was drawn by comparing the region stored in its basis with
 * the card's present one. cardFrame sends equations and other cards down separate paths, each
 * ending in a CardFrame; forStroke then settles a frame that changed over time for one stroke.
 * Regions are x, y, width and height, and the size is checked before they are indexed. Crops are
 * compared with their padding added, since the picture shows more than the bare region.
 */
#include "ink_placement/CardGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace quirela::InkPlacementResolver {
namespace {

using Kind = CardFrame::Kind;

enum Coordinate : uint8_t { x, y, width, height, coordinateCount };

constexpr double sameRegionTolerance = 0.5;
constexpr double cropSlack = 1.0;
constexpr double cropPadding = 8.0;
constexpr double earlyCropPadding = 6.0;
constexpr int64_t lastEstimatorWithEarlyPadding = 9;

bool isFinite(const Region& region) {
  return isFourNumbers(region) && std::ranges::all_of(region, [](double value) { return std::isfinite(value); });
}

// Null unless the region can frame a picture.
const Region* picture(const std::optional<Region>& region) {
  return region && isFinite(*region) && (*region)[width] > 0 && (*region)[height] > 0 ? &*region : nullptr;
}

// With the shown region at x = 100 the crop is taken to start at 100 - 8 - 1 = 91, so an inner
// region with padding 6 may start at 97 but not at 96.
bool startsInCrop(const Region& shown, const Region& inner, double innerPadding, Coordinate axis) {
  return inner[axis] - innerPadding >= shown[axis] - cropPadding - cropSlack;
}

bool fitsInCrop(const Region& shown, const Region& inner, double innerPadding, Coordinate axis, Coordinate extent) {
  return startsInCrop(shown, inner, innerPadding, axis) &&
         shown[axis] + shown[extent] + cropPadding + cropSlack >= inner[axis] + inner[extent] + innerPadding;
}

// Equations were cropped differently once, and ink without a frame of its own dates from then.
CardFrame equationFrame(const std::optional<ReadingInkBasis>& basis, const Region* stored, const Block& card) {
  const Region* shown = picture(card.region);
  if (!shown) return {stored ? Kind::unmatched : Kind::unchanged};
  const Region& legacy = picture(card.legacyRegion) ? *card.legacyRegion : *shown;
  // If the legacy crop and the shown one are not largely the same place, ink cannot be carried
  // from one to the other, whatever was stored.
  if (!overlapsByHalf(legacy, *shown)) return {Kind::unmatched};
  if (!stored) return {Kind::frame, legacy};

  // A stored region is passed only when cardFrame found a basis with a proven source, which is why
  // the basis is dereferenced without a check.
  if (!basis->isFromStaleModel()) {
    return overlapsByHalf(*stored, legacy) ? CardFrame{Kind::frame, *stored} : CardFrame{Kind::unmatched};
  }
  if (sameRegion(*stored, legacy)) return {Kind::frame, legacy};
  if (!basis->ownTableCapturedAt || !overlapsByHalf(*stored, *shown)) return {Kind::unmatched};
  // Strokes older than the capture belong to the stored region and later ones to the legacy crop,
  // so the choice waits for each stroke's time.
  return {Kind::changedAt, *stored, *basis->ownTableCapturedAt, legacy};
}

CardFrame figureFrame(const ReadingInkBasis& basis, const Region& stored, const Block& card) {
  const Region* shown = picture(card.region);
  if (!shown) return {Kind::unmatched};
  const auto padding = figureCropPadding(basis.estimator);
  // Without a known padding the old crop cannot be rebuilt, so only a region that has not moved is
  // accepted.
  if (!padding) return {sameRegion(stored, *shown) ? Kind::unchanged : Kind::unmatched};
  if (figureCropContains(*shown, stored, *padding)) return {Kind::frame, stored};
  // Part of the old crop is gone, so the bucket is not settled as a whole; each stroke must show
  // that what it was drawn on remains.
  return overlapsByHalf(stored, *shown) ? CardFrame{Kind::overlapping, stored} : CardFrame{Kind::unmatched};
}

}  // namespace

bool isFourNumbers(const Region& region) { return region.size() == coordinateCount; }

// Only `a` needs the size check, as ranges of different lengths are not equal.
bool sameRegion(const Region& a, const Region& b) {
  return isFourNumbers(a) &&
         std::ranges::equal(a, b, [](double u, double v) { return std::abs(u - v) <= sameRegionTolerance; });
}

bool overlapsByHalf(const Region& a, const Region& b) {
  if (!isFourNumbers(a) || !isFourNumbers(b)) return false;
  const auto overlap = [&](Coordinate axis, Coordinate extent) {
    return std::min(a[axis] + a[extent], b[axis] + b[extent]) - std::max(a[axis], b[axis]);
  };
  const double smallerArea = std::min(a[width] * a[height], b[width] * b[height]);
  const double across = overlap(x, width);
  const double down = overlap(y, height);
  // Both sides must be positive, or two negative overlaps would multiply to a positive area. Two
  // 10 by 10 squares shifted by 5 share 50 of 100 and pass; shifted by 6 they share 40 and fail.
  return smallerArea > 0 && across > 0 && down > 0 && across * down >= 0.5 * smallerArea;
}

std::optional<double> figureCropPadding(std::optional<int64_t> estimator) {
  if (estimator.value_or(0) <= 0) return std::nullopt;
  // Estimator 9 gives 6 and estimator 10 gives 8.
  return *estimator <= lastEstimatorWithEarlyPadding ? earlyCropPadding : cropPadding;
}

bool figureCropContains(const Region& shown, const Region& stored, double storedPadding) {
  return isFourNumbers(shown) && isFourNumbers(stored) && fitsInCrop(shown, stored, storedPadding, x, width) &&
         fitsInCrop(shown, stored, storedPadding, y, height);
}

bool figureNoteHolds(const std::optional<CardPlace>& place, const Region& shown, const Region& stored,
                     double storedPadding) {
  if (!place || !isFourNumbers(stored) || !isFourNumbers(shown)) return false;
  const auto& bounds = place->pictureBounds;
  // Picture bounds that are known must lie in the crop even for a stroke below the picture. Such a
  // stroke then needs only the top edge of the old crop to be kept, while one that is not below
  // must have bounds.
  if (bounds && !(isFinite(*bounds) && figureCropContains(shown, *bounds, 0))) return false;
  return place->belowPicture ? startsInCrop(shown, stored, storedPadding, y) : bounds.has_value();
}

CardFrame CardFrame::forStroke(std::optional<double> writtenAt) const {
  if (kind != Kind::changedAt) return *this;
  if (!writtenAt) return {Kind::unmatched};
  // The time of writing is in seconds and `at` in milliseconds: with `at` 5000, a stroke of 4.9
  // gets `region` and one of 5.0 gets `after`.
  return {Kind::frame, *writtenAt < static_cast<double>(at.milliseconds) / 1000 ? region : after};
}

CardFrame cardFrame(const std::optional<ReadingInkBasis>& basis, const Block& card) {
  const Region* stored = basis && basis->hasProvenSource() ? picture(basis->region) : nullptr;
  if (card.kind == "eq") return equationFrame(basis, stored, card);
  return stored ? figureFrame(*basis, *stored, card) : CardFrame{Kind::unchanged};
}

}  // namespace quirela::InkPlacementResolver
