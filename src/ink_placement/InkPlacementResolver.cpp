#include "ink_placement/InkPlacementResolver.hpp"

#include <set>
#include <string>
#include <utility>

#include "ink_placement/BucketEvidence.hpp"
#include "ink_placement/ClusterRule.hpp"
#include "ink_placement/Engine.hpp"
#include "ink_placement/Ladder.hpp"
#include "platform/Sorting.hpp"

namespace quirela::InkPlacementResolver {
namespace {

// Null unless the stroke was placed on text by something weaker than its PDF character.
const TextPlace* placeByText(const Stroke& stroke, const PlacementTable& table) {
  const TextPlace* place = table.find<TextPlace>(stroke);
  return place && place->rung != Rung::pdfCharacter ? place : nullptr;
}

// The same words can stand twice, the same PDF character cannot: where the two disagree, the character is right.
void holdToOldCharacters(const Bucket& bucket, CharacterProof& characters, PlacementTable& table) {
  for (const Stroke& stroke : bucket.strokes) {
    const TextPlace* place = placeByText(stroke, table);
    if (!stroke.isOnText() || !place || !characters.isShownElsewhere(stroke.charIndex(), *place)) continue;
    if (const auto proven = characters.place(stroke.charIndex())) {
      table.set(stroke, *proven);
    } else if (characters.characterSpaceAgrees(stroke.charIndex())) {
      table.set(stroke, Reason::textNotUnique);
    }
  }
}

// A hidden text layer can hold another draft of the page, in which the same words stand elsewhere.
void listWhereADraftLayerWasRead(const Bucket& bucket, const BlockIndex& blocks, PlacementTable& table) {
  const std::set<int64_t>& draftPages = blocks.document().hiddenTextPages;
  if (draftPages.empty() || !mayStemFromOtherText(bucket)) return;
  for (const Stroke& stroke : bucket.strokes) {
    const TextPlace* place = placeByText(stroke, table);
    if (!place) continue;
    const PageRange pages = blocks[*blocks.withID(place->blockID)].pages();
    const auto draftPage = draftPages.lower_bound(pages.first);
    if (draftPage != draftPages.end() && pages.contains(*draftPage)) table.set(stroke, Reason::noEvidence);
  }
}

Placements decide(const Bucket& bucket, Engine& engine) {
  const auto& resolved = engine.input.resolved;
  if (const auto given = resolved.find(bucket.number); given != resolved.end()) return given->second;

  PlacementTable table = resolveBucket(bucket, engine);
  std::optional<CharacterProof> characters = engine.characterProof(bucket);
  if (characters) holdToOldCharacters(bucket, *characters, table);
  listWhereADraftLayerWasRead(bucket, engine.blocks, table);
  applyClusterRule(bucket, characters, engine, table);
  return std::move(table).take();
}

struct Drawn {
  TextView blockID;
  Rung rung;
};

std::optional<Drawn> asDrawn(const Placement& placement) {
  if (const auto* place = std::get_if<TextPlace>(&placement)) return Drawn{place->blockID, place->rung};
  if (const auto* place = std::get_if<RowPlace>(&placement)) return Drawn{place->blockID, place->rung};
  return std::nullopt;
}

// A stroke that was once copied to another bucket would be drawn twice. The first copy met is kept.
class KeptStrokes {
 public:
  Placement unlessDuplicate(const Stroke& stroke, const Placement& placement) {
    const auto drawn = asDrawn(placement);
    if (!drawn) return placement;
    if (stroke.id && ids_.contains(*stroke.id)) return Skip::duplicateID;
    if (stroke.geometryKey && !geometries_.emplace(drawn->blockID, *stroke.geometryKey).second) {
      return Skip::duplicateGeometry;
    }
    if (stroke.id) ids_.insert(*stroke.id);
    return placement;
  }

 private:
  std::set<TextView> ids_;
  std::set<std::pair<TextView, TextView>> geometries_;  // with the id of the block they are on
};

void skipDuplicates(const Engine& engine, Output& output) {
  // The copy in a block's own bucket is the one that the host goes on writing to.
  const auto precedence = [&](const Bucket* bucket) {
    const auto native = engine.blocks.withNumber(bucket->number);
    return !native ? 2 : native->rung == Rung::nativeSecondary ? 1 : 0;
  };
  std::vector<const Bucket*> buckets = engine.input.bucketsByNumber();
  stableSortBy(buckets, precedence);

  KeptStrokes kept;
  for (const Bucket* bucket : buckets) {
    const Placements& placements = output.byBucket.at(bucket->number);
    for (const Stroke* stroke : bucket->strokesByIndex()) {
      const auto entry = placements.find(stroke->index);
      if (entry == placements.end()) continue;
      output.placements.insert_or_assign({bucket->number, stroke->index}, kept.unlessDuplicate(*stroke, entry->second));
    }
  }
}

// Ids and geometry keys share one namespace here; hosts rely on the counts that this gives.
Text summaryKey(const Bucket& bucket, const Stroke& stroke) {
  if (stroke.id) return *stroke.id;
  if (stroke.geometryKey) return *stroke.geometryKey;
  return Text(std::to_string(bucket.number) + ":" + std::to_string(stroke.index));
}

void summarize(const Input& input, Output& output) {
  std::set<Text> drawnKeys;
  std::map<Text, Reason> firstReasons;
  for (const Bucket* bucket : input.bucketsByNumber()) {
    for (const Stroke* stroke : bucket->strokesByIndex()) {
      const Placement* placement = output.placement(*bucket, *stroke);
      if (!placement) continue;
      if (const auto drawn = asDrawn(*placement)) {
        ++output.placedByRung[drawn->rung];
        ++output.drawnCount;
        drawnKeys.insert(summaryKey(*bucket, *stroke));
      } else if (const auto* unplaced = std::get_if<Unplaced>(placement)) {
        firstReasons.try_emplace(summaryKey(*bucket, *stroke), unplaced->reason);
      }
    }
  }
  for (const auto& [key, reason] : firstReasons) {
    if (drawnKeys.contains(key)) continue;
    ++output.unplacedByReason[reason];
    ++output.unplacedCount;
  }
}

}  // namespace

const Placement* Output::placement(const Bucket& bucket, const Stroke& stroke) const {
  const auto entry = placements.find({bucket.number, stroke.index});
  return entry == placements.end() ? nullptr : &entry->second;
}

Output resolve(const Input& input) {
  Engine engine(input);
  Output output;
  // Of two buckets with one number, the later serves both.
  for (const Bucket& bucket : input.buckets) output.byBucket.insert_or_assign(bucket.number, decide(bucket, engine));
  skipDuplicates(engine, output);
  summarize(input, output);
  return output;
}

}  // namespace quirela::InkPlacementResolver
