/*
 * Sorts a bucket's strokes on text by old index, cuts them into clusters wherever the gap exceeds
 * the radius, and withdraws clusters that did not move as one. The character proof is consulted
 * for all strokes before the first cluster is checked, so its answers rest on the places as the
 * table held them at the start. The checks then write their withdrawals into that same table.
 */
#include "ink_placement/ClusterRule.hpp"

#include <algorithm>
#include <set>
#include <span>
#include <utility>

#include "ink_placement/BucketEvidence.hpp"
#include "platform/Numbers.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::InkPlacementResolver {
namespace {

class ClusterCheck {
 public:
  ClusterCheck(const Bucket& bucket, Engine& engine, PlacementTable& table) : engine_(engine), table_(table) {
    if (const auto text = provenText(bucket)) old_.emplace(text::utf16(*text));
  }

  void consult(CharacterProof& characters, const Strokes& strokes) {
    for (const Stroke* stroke : strokes) {
      if (const TextPlace* place = table_.find<TextPlace>(*stroke)) {
        const auto proven = characters.place(stroke->charIndex());
        if (proven && proven->isAt(*place)) proven_.insert(stroke->index);
      } else if (table_.find<Unplaced>(*stroke) && characters.isGone(stroke->charIndex())) {
        gone_.insert(stroke->index);
      }
    }
  }

  void check(Strokes cluster) {
    // Left in, a stroke whose character is gone would have no text place and so fail the whole
    // cluster.
    std::erase_if(cluster, [&](const Stroke* stroke) { return gone_.contains(stroke->index); });
    if (cluster.size() < 2 || movesTogether(cluster)) return;
    for (const Stroke* stroke : cluster) {
      // Strokes already unplaced keep their own reason.
      if (!table_.find<Unplaced>(*stroke) && !proven_.contains(stroke->index)) {
        table_.set(*stroke, Reason::clusterIncomplete);
      }
    }
  }

 private:
  // All land in one block, in their old order, shifted by about the same amount.
  bool movesTogether(const Strokes& cluster) {
    const TextPlace* previous = nullptr;
    int64_t leastShift = INT64_MAX;
    int64_t greatestShift = INT64_MIN;
    for (const Stroke* stroke : cluster) {
      const TextPlace* place = table_.find<TextPlace>(*stroke);
      if (!place) return false;
      // The cluster comes sorted by old index, so new indexes may repeat but not fall. The block
      // test also lets the shifts be compared, since one block means one way of measuring.
      if (previous && (place->blockID != previous->blockID || place->lineJoinIndex < previous->lineJoinIndex)) {
        return false;
      }
      const int64_t shift = shiftOf(*stroke, *place);
      leastShift = std::min(leastShift, shift);
      greatestShift = std::max(greatestShift, shift);
      previous = place;
    }
    // Shifts of 12, 12 and 14 spread by 2, which passes with a tolerance of 2 or more.
    return saturatingSubtract(greatestShift, leastShift) <= engine_.options.clusterShiftTolerance;
  }

  // In window form where both texts are known, so that a new hyphen or line break moves nothing.
  int64_t shiftOf(const Stroke& stroke, const TextPlace& place) {
    const auto block = engine_.blocks.withID(place.blockID);
    if (!old_ || !block || !engine_.blocks[*block].isTextBlock()) {
      return saturatingSubtract(place.lineJoinIndex, stroke.charIndex());
    }
    return engine_.windowTexts.ofBlock(*block).position(place.lineJoinIndex) - old_->position(stroke.charIndex());
  }

  Engine& engine_;
  PlacementTable& table_;
  std::optional<NormalizedText> old_;
  std::set<int64_t> gone_;  // stroke indexes
  std::set<int64_t> proven_;
};

}  // namespace

void applyClusterRule(const Bucket& bucket, std::optional<CharacterProof>& characters, Engine& engine,
                      PlacementTable& table) {
  const int64_t radius = engine.options.clusterRadius;
  Strokes strokes = bucket.strokesByIndex();
  std::erase_if(strokes, [&](const Stroke* stroke) { return !stroke->isOnText() || table.find<Skip>(*stroke); });
  if (radius < 1 || strokes.size() < 2) return;
  stableSortBy(strokes, &Stroke::charIndex);

  ClusterCheck clusters(bucket, engine, table);
  if (characters) clusters.consult(*characters, strokes);
  Strokes cluster;
  for (const Stroke* stroke : strokes) {
    // The gap is measured from the last stroke, so a cluster can grow longer than the radius: with
    // radius 5, indexes 10, 14, 18 and 30 give 10 to 18 and then 30 alone.
    if (!cluster.empty() && saturatingDistance(stroke->charIndex(), cluster.back()->charIndex()) > radius) {
      clusters.check(std::exchange(cluster, {}));
    }
    cluster.push_back(stroke);
  }
  // No gap follows the last cluster, so the loop leaves it unchecked.
  clusters.check(std::move(cluster));
}

}  // namespace quirela::InkPlacementResolver
