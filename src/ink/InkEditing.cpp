#include "ink/InkEditing.hpp"

#include <algorithm>
#include <utility>

#include "ink/StrokeVersions.hpp"
#include "platform/Failure.hpp"
#include "platform/Sorting.hpp"

namespace quirela {
namespace {

constexpr const char* defaultColor = "#000000ff";
constexpr double defaultWidth = 2.0;

std::optional<Text> unlessEmpty(const std::optional<Text>& key) { return key && !key->empty() ? key : std::nullopt; }

// The first page or bucket with the number that `fresh` has; if there is none, `fresh` is sorted in.
template <class Place>
Place& findOrInsert(std::vector<Place>& places, int64_t Place::*numberOf, Place fresh) {
  const int64_t number = fresh.*numberOf;
  if (std::ranges::find(places, number, numberOf) == places.end()) {
    places.push_back(std::move(fresh));
    stableSortBy(places, numberOf);
  }
  return *std::ranges::find(places, number, numberOf);
}

template <class Place>
void removeFrom(std::vector<Place>& places, const Text& strokeId) {
  for (Place& place : places) {
    std::erase_if(place.strokes, [&](const InkNeutralStroke& stroke) { return stroke.id == strokeId; });
  }
  std::erase_if(places, [](const Place& place) { return place.strokes.empty(); });
}

// Every version that the document knows of, held or erased, on pages and in buckets.
StrokeVersions::Latest knownVersions(const InkNeutralDocument& document) {
  StrokeVersions::Latest versions(document.tombstones);
  for (const InkNeutralPage& page : document.pdf) {
    for (const InkNeutralStroke& stroke : page.strokes) versions.hold(stroke.id);
  }
  for (const InkNeutralBucket& bucket : document.reading) {
    for (const InkNeutralStroke& stroke : bucket.strokes) versions.hold(stroke.id);
  }
  return versions;
}

// On a page, in a bucket or on a note.
bool isHeld(const InkNeutralDocument& document, const Text& strokeId) {
  const auto holds = [&](const auto& places) {
    return std::ranges::any_of(places, [&](const auto& place) {
      return std::ranges::any_of(place.strokes, [&](const InkNeutralStroke& stroke) { return stroke.id == strokeId; });
    });
  };
  return holds(document.pdf) || holds(document.reading) || (document.notes && holds(*document.notes));
}

// Where another device has brought the stroke back, what it holds now is a later version of it, which may have changed
// since: linked to a Zotero item, or rewritten for another layout. The stroke is back already, and the document stays
// as it is.
template <class Place>
bool holdsLaterVersion(const std::vector<Place>& places, const RestorableStroke& params) {
  if (!params.restores) return false;
  return std::ranges::any_of(places, [&](const Place& place) {
    return std::ranges::any_of(place.strokes, [&](const InkNeutralStroke& stroke) {
      return StrokeVersions::isLaterVersion(stroke.id, *params.restores);
    });
  });
}

// A stroke brought back goes on as a later version of the one erased. However many devices bring one stroke back, it
// stays one stroke, whose version made last stays unless it is erased too. A stroke that the document still holds has
// nothing to be brought back from: replacing it would take away what changed since the host last saw it, its Zotero key
// or a layout it was rewritten for, and a note's stroke would be erased from its note. The one sent is then a stroke of
// its own, and a merge folds it into the one held when it draws the same.
Text newStrokeId(InkNeutralDocument& document, const RestorableStroke& params, Timestamp now, ULID::Generator& ids) {
  const Text fresh = ids.make();
  if (!params.restores || params.restores->empty() || isHeld(document, *params.restores)) return fresh;
  const Text& restored = *params.restores;
  const Text version = knownVersions(document).next(restored, fresh, ids).value_or(StrokeVersions::first(fresh));
  // Holds nothing of the stroke, but leaves out empty pages and buckets as an erase does.
  removeFrom(document.pdf, restored);
  removeFrom(document.reading, restored);
  addTombstone(document.tombstones, restored, now);
  return version;
}

}  // namespace

InkNeutralStroke DrawnStroke::named(Text id) const {
  return {.id = std::move(id),
          .tool = Text(tool ? InkNeutralStroke::Tool::drawn(*tool) : InkNeutralStroke::Tool::pen),
          .color = color.value_or(Text(defaultColor)),
          .width = width.value_or(defaultWidth),
          .points = points};
}

namespace InkEditing {

void addStroke(InkNeutralDocument& document, const AddStrokeParams& params, Timestamp now, ULID::Generator& ids) {
  require(params.isLine() && params.pageIndex >= 0, "no stroke on a page");
  if (holdsLaterVersion(document.pdf, params)) return;
  Text id = newStrokeId(document, params, now, ids);
  InkNeutralPage& page = findOrInsert(document.pdf, &InkNeutralPage::pageIndex, {.pageIndex = params.pageIndex});
  page.strokes.push_back(params.named(std::move(id)));
  page.strokes.back().zoteroKey = unlessEmpty(params.zoteroKey);
  if (!document.documentId) document.documentId = params.documentId;
  document.updatedAt = now;
}

void addReadingStroke(InkNeutralDocument& document, const AddReadingStrokeParams& params, Timestamp now,
                      ULID::Generator& ids) {
  require(params.isLine() && params.bucket >= 0, "no stroke in a bucket");
  if (holdsLaterVersion(document.reading, params)) return;
  Text id = newStrokeId(document, params, now, ids);
  InkNeutralBucket& bucket =
      findOrInsert(document.reading, &InkNeutralBucket::bucket, {.bucket = params.bucket, .basis = params.basis});
  bucket.strokes.push_back(params.named(std::move(id)));
  if (!bucket.identity) bucket.identity = params.identity;
  if (!bucket.space) bucket.space = params.space;
  // An absent width orders before every number, so unlike in widenAnchor a negative one is kept.
  bucket.anchorWidth = std::max(bucket.anchorWidth, params.anchorWidth);
  if (!document.documentId) document.documentId = params.documentId;
  document.updatedAt = now;
}

void removeStroke(InkNeutralDocument& document, const RemoveStrokeParams& params, Timestamp now) {
  removeFrom(document.pdf, params.strokeId);
  removeFrom(document.reading, params.strokeId);
  document.tombstones.insert_or_assign(params.strokeId, now);
  document.updatedAt = now;
}

// Merges prefer the copy of a stroke that has a key to one that has none, and cannot tell which of two keys came
// last. So a key that is set, changed or cleared is a change of the stroke, which its latest version carries.
void setZoteroKeys(InkNeutralDocument& document, const SetZoteroKeysParams& params, Timestamp now,
                   ULID::Generator& ids) {
  std::optional<StrokeVersions::Latest> versions;
  std::map<Text, Text> renamed;  // one version for every copy of a stroke, on whichever pages it lies
  for (InkNeutralPage& page : document.pdf) {
    for (InkNeutralStroke& stroke : page.strokes) {
      const auto entry = params.keys.find(stroke.id);
      if (entry == params.keys.end()) continue;
      std::optional<Text> key = unlessEmpty(entry->second);
      if (key != stroke.zoteroKey) {
        const auto [version, isNew] = renamed.try_emplace(stroke.id);
        if (isNew) {
          if (!versions) versions = knownVersions(document);
          const Text fresh = ids.make();
          version->second = versions->next(stroke.id, fresh, ids).value_or(StrokeVersions::first(fresh));
          addTombstone(document.tombstones, stroke.id, now);
        }
        stroke.id = version->second;
      }
      stroke.zoteroKey = std::move(key);
    }
  }
  document.updatedAt = now;
}

void rewriteReadingBucket(InkNeutralDocument& document, const RewriteReadingBucketParams& params, Timestamp now) {
  const auto bucket = std::ranges::find(document.reading, params.bucket, &InkNeutralBucket::bucket);
  require(bucket != document.reading.end(), "no such bucket");

  std::map<TextView, const RewriteReadingBucketParams::Stroke*> firstById;
  for (const auto& rewritten : params.strokes) firstById.try_emplace(rewritten.id, &rewritten);
  for (InkNeutralStroke& stroke : bucket->strokes) {
    const auto rewritten = firstById.find(stroke.id);
    if (rewritten == firstById.end()) continue;
    stroke.width = rewritten->second->width;
    stroke.points = rewritten->second->points;
  }
  bucket->space = params.space;
  if (params.anchorWidth) bucket->widenAnchor(*params.anchorWidth);
  document.updatedAt = now;
}

}  // namespace InkEditing

}  // namespace quirela
