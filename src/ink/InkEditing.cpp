#include "ink/InkEditing.hpp"

#include <algorithm>
#include <utility>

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

}  // namespace

InkNeutralStroke DrawnStroke::named(Text id) const {
  return {.id = std::move(id),
          .tool = Text(tool ? InkNeutralStroke::Tool::drawn(*tool) : InkNeutralStroke::Tool::pen),
          .color = color.value_or(defaultColor),
          .width = width.value_or(defaultWidth),
          .points = points};
}

namespace InkEditing {

void addStroke(InkNeutralDocument& document, const AddStrokeParams& params, Timestamp now, ULID::Generator& ids) {
  require(params.isLine() && params.pageIndex >= 0, "no stroke on a page");
  InkNeutralPage& page = findOrInsert(document.pdf, &InkNeutralPage::pageIndex, {.pageIndex = params.pageIndex});
  page.strokes.push_back(params.named(ids.make()));
  page.strokes.back().zoteroKey = unlessEmpty(params.zoteroKey);
  if (!document.documentId) document.documentId = params.documentId;
  document.updatedAt = now;
}

void addReadingStroke(InkNeutralDocument& document, const AddReadingStrokeParams& params, Timestamp now,
                      ULID::Generator& ids) {
  require(params.isLine() && params.bucket >= 0, "no stroke in a bucket");
  InkNeutralBucket& bucket =
      findOrInsert(document.reading, &InkNeutralBucket::bucket, {.bucket = params.bucket, .basis = params.basis});
  bucket.strokes.push_back(params.named(ids.make()));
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

void setZoteroKeys(InkNeutralDocument& document, const SetZoteroKeysParams& params, Timestamp now) {
  for (InkNeutralPage& page : document.pdf) {
    for (InkNeutralStroke& stroke : page.strokes) {
      const auto entry = params.keys.find(stroke.id);
      if (entry != params.keys.end()) stroke.zoteroKey = unlessEmpty(entry->second);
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
