/*
 * Sends the strokes of one bucket through a sequence of proofs and gathers the verdicts in one
 * table. Tombstoned strokes are set aside first; the others wait in `live_`, from which the later
 * steps take the text strokes or the row strokes. A failed precondition gives the whole of `live_`
 * one reason, a proven block takes the strokes to `placeOnOwnBlock`, and an empty outcome sends
 * them on to cards and text rungs.
 */
#include "ink_placement/Ladder.hpp"

#include <utility>

#include "ink_placement/BucketEvidence.hpp"
#include "ink_placement/CardProof.hpp"
#include "ink_placement/NativeProof.hpp"
#include "ink_placement/TextRungs.hpp"

namespace quirela::InkPlacementResolver {
namespace {

class Ladder {
 public:
  Ladder(const Bucket& bucket, Engine& engine) : bucket_(bucket), engine_(engine), table_(bucket) {}

  PlacementTable resolve() && {
    skipTombstoned();
    climb();
    // Steps may leave strokes undecided, as `placeElsewhere` does when it returns early; this
    // sweep is what makes the table complete.
    for (const Stroke* stroke : live_) {
      if (!table_.has(*stroke)) table_.set(*stroke, Reason::blockGone);
    }
    return std::move(table_);
  }

 private:
  void climb() {
    if (kindToken(bucket_) == TextView("tr")) return placeOnTranslationRow();
    if (isRowHidden()) return table_.setAll(live_, Reason::rowRemoved);
    leaveOutTrailingNumber();
    if (!hasEvidence()) return table_.setAll(live_, Reason::noEvidence);

    NativeProof proof(bucket_, engine_.blocks, engine_.windowTexts);
    const NativeProof::Outcome outcome = proof.find();
    if (const auto* reason = std::get_if<Reason>(&outcome)) return table_.setAll(live_, *reason);
    if (const auto* native = std::get_if<NativeBlock>(&outcome)) return placeOnOwnBlock(proof, *native);
    placeElsewhere();
  }

  void skipTombstoned() {
    for (const Stroke* stroke : bucket_.strokesByIndex()) {
      if (stroke->id && engine_.input.tombstones.contains(*stroke->id)) {
        table_.set(*stroke, Skip::tombstoned);
      } else {
        live_.push_back(stroke);
      }
    }
  }

  // A translation is not the paper's text, so there is nothing to test it against.
  void placeOnTranslationRow() {
    const auto native = engine_.blocks.withNumber(bucket_.number);
    if (!native) return table_.setAll(live_, Reason::translationRowGone);
    const Text& id = engine_.blocks[native->block].id;
    for (const Stroke* stroke : live_) {
      table_.set(*stroke, stroke->isOnText() ? Placement(TextPlace{id, stroke->charIndex(), Rung::native})
                                             : Placement(RowPlace{id, Rung::native}));
    }
  }

  bool isRowHidden() const {
    const auto id = oldBlockID(bucket_);
    return id && engine_.input.document.hiddenBlockIDs.contains(*id);
  }

  // A replayed text was vouched for by its block id alone, which does not cover a trailing page number.
  void leaveOutTrailingNumber() {
    const auto text = provenText(bucket_);
    if (!text || !bucket_.basis->replayed.value_or(false)) return;
    const auto number = trailingNumberTheIdIgnores(*text);
    if (!number) return;
    // `exchange` hands over the old list and leaves `live_` empty, so the loop can refill it in
    // the same order. With a number that starts at 240, a stroke at 239 stays live, while those at
    // 240 and beyond, in the margin too, are decided here and escape the later `setAll` calls.
    for (const Stroke* stroke : std::exchange(live_, {})) {
      if (stroke->isOnText() && stroke->charIndex() >= number->start) {
        table_.set(*stroke, Reason::textNotFound);
      } else {
        live_.push_back(stroke);
      }
    }
  }

  bool hasEvidence() const { return bucket_.identity || bucket_.basis || engine_.blocks.withNumber(bucket_.number); }

  void placeOnOwnBlock(const NativeProof& proof, NativeBlock native) {
    // A stroke's index counts in the old text, so it can be kept as it is only while the text is
    // the same. After a change the text strokes must search for their place, but the row strokes,
    // which have no index, are still matched with this block.
    const bool textHasChanged = proof.textHasChanged(native);
    if (!textHasChanged) proof.placeTextStrokes(native, textStrokes(), engine_.options, table_);
    placeRowStrokes(bucket_, engine_.blocks[native.block], native.rung, rowStrokes(), table_);
    if (textHasChanged) climbTextRungs(bucket_, textStrokes(), /*ownBlockChanged=*/true, engine_, table_);
  }

  void placeElsewhere() {
    const Strokes onRow = rowStrokes();
    // Text strokes are left out of both reasons below: they go on to the text rungs, or, after the
    // early return, to the final sweep in `resolve`.
    if (!onRow.empty() && hasCardEvidence(bucket_)) {
      // The text strokes of such a bucket are not tried either.
      if (!hasCardRegion(bucket_)) return table_.setAll(onRow, Reason::cardRegionUnknown);
      placeOnOverlappingCard(bucket_, engine_.blocks, onRow, table_);
    } else {
      table_.setAll(onRow, Reason::noTextAnchor);
    }
    climbTextRungs(bucket_, textStrokes(), /*ownBlockChanged=*/false, engine_, table_);
  }

  Strokes textStrokes() const { return liveStrokes(true); }
  Strokes rowStrokes() const { return liveStrokes(false); }

  Strokes liveStrokes(bool onText) const {
    Strokes strokes = live_;
    std::erase_if(strokes, [&](const Stroke* stroke) { return stroke->isOnText() != onText; });
    return strokes;
  }

  const Bucket& bucket_;
  Engine& engine_;
  PlacementTable table_;
  Strokes live_;  // by index
};

}  // namespace

PlacementTable resolveBucket(const Bucket& bucket, Engine& engine) { return Ladder(bucket, engine).resolve(); }

}  // namespace quirela::InkPlacementResolver
