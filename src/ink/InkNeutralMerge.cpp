// The strokes of both documents are gathered by place (page, bucket or note) and id. Copies are compared only within
// one place: an id that lies on two pages stays on both. Of the versions of a stroke, the one made last stays.

#include "ink/InkNeutralMerge.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "ink/StrokeSet.hpp"
#include "ink/StrokeVersions.hpp"

namespace quirela::InkNeutralMerge {
namespace {

// The layouts that reading mode has used, oldest first. Any other is taken for a later build's.
constexpr std::array<TextView, 4> knownSpaces = {"row", "text", "text2", "text3"};

bool isLaterSpace(TextView space, TextView other) {
  const auto rank = [](TextView name) { return std::find(knownSpaces.begin(), knownSpaces.end(), name); };
  return rank(space) != rank(other) ? rank(space) > rank(other) : space < other;
}

// Between two versions of a stroke, the one that holds what the other may have lost.
bool isPreferred(const InkNeutralStroke& stroke, const InkNeutralStroke& held) {
  const auto richness = [](const InkNeutralStroke& version) {
    return std::tuple(version.zoteroKey.has_value(), !InkNeutralStroke::Tool::isKnown(version.tool),
                      version.points.size());
  };
  if (richness(stroke) != richness(held)) return richness(stroke) > richness(held);
  return stroke != held && isWrittenBefore(stroke, held);
}

bool isPreferred(const InkNeutralBasis& basis, const InkNeutralBasis& held) {
  if (basis.grade() != held.grade()) return basis.grade() > held.grade();
  return basis != held && isWrittenBefore(basis, held);
}

void gather(std::vector<InkNeutralStroke> strokes, const Tombstones& tombstones, StrokeSet& into) {
  for (InkNeutralStroke& stroke : strokes) {
    if (tombstones.contains(stroke.id)) continue;
    const auto [held, isNew] = into.try_emplace(stroke.id);
    if (isNew || isPreferred(stroke, held->second)) held->second = std::move(stroke);
  }
}

// The versions of one bucket. A device rewrites a bucket's coordinates when its layout changes, so of two copies of a
// stroke the one that fits the merged bucket's layout wins.
struct MergedBucket {
  // Of the version that a held copy came from.
  struct Layout {
    std::optional<Text> space;
    std::optional<double> width;
  };

  InkNeutralBucket bucket;  // without strokes
  StrokeSet strokes;
  std::map<Text, Layout> layouts;
  bool tracksWidths = false;

  void addFields(const InkNeutralBucket& version) {
    bucket.bucket = version.bucket;
    if (!bucket.identity) bucket.identity = version.identity;
    if (version.space && (!bucket.space || isLaterSpace(*version.space, *bucket.space))) bucket.space = version.space;
    if (version.anchorWidth) bucket.widenAnchor(*version.anchorWidth);
    if (version.basis && (!bucket.basis || isPreferred(*version.basis, *bucket.basis))) bucket.basis = version.basis;
  }

  // Needs the space settled: call addFields for every version first.
  void addStroke(InkNeutralStroke stroke, const Layout& layout) {
    const auto [entry, isNew] = strokes.try_emplace(stroke.id);
    InkNeutralStroke& held = entry->second;
    Layout& heldLayout = layouts[stroke.id];
    if (isNew && layout.width) tracksWidths = true;
    if (isNew || stroke != held) {
      if (!isNew && !replaces(stroke, layout, held, heldLayout)) return;
      held = std::move(stroke);
      heldLayout.space = layout.space;
    }
    // Widths count only once some stroke has first arrived with one; other devices merge the same way.
    if (layout.width && tracksWidths) heldLayout.width = layout.width;
  }

  bool replaces(const InkNeutralStroke& stroke, const Layout& layout, const InkNeutralStroke& held,
                const Layout& heldLayout) const {
    if (layout.space && heldLayout.space && layout.space != heldLayout.space) return layout.space == bucket.space;
    if (layout.width && heldLayout.width && layout.width != heldLayout.width) return layout.width > heldLayout.width;
    return isPreferred(stroke, held);
  }
};

// The ink of both documents that no tombstone covers.
struct GatheredInk {
  std::map<int64_t, StrokeSet> pages;
  std::map<int64_t, MergedBucket> buckets;
  std::map<Text, StrokeSet> notes;

  void addBucketFields(const InkNeutralDocument& document) {
    for (const InkNeutralBucket& version : document.reading) buckets[version.bucket].addFields(version);
  }

  void takeStrokes(InkNeutralDocument& document, const Tombstones& tombstones) {
    for (InkNeutralPage& page : document.pdf) gather(std::move(page.strokes), tombstones, pages[page.pageIndex]);
    for (InkNeutralBucket& version : document.reading) {
      MergedBucket& merged = buckets[version.bucket];
      const MergedBucket::Layout layout{version.space, version.anchorWidth};
      for (InkNeutralStroke& stroke : version.strokes) {
        if (!tombstones.contains(stroke.id)) merged.addStroke(std::move(stroke), layout);
      }
    }
    if (!document.notes) return;
    for (InkNeutralNoteInk& ink : *document.notes) gather(std::move(ink.strokes), tombstones, notes[ink.note]);
  }

  // Leaves out the places that have no strokes left.
  void moveInto(InkNeutralDocument& result) {
    const auto unified = [&](StrokeSet& strokes) {
      unify(strokes, result.tombstones, result.updatedAt);
      return strokesInOrder(std::move(strokes));
    };
    const auto keepLatest = [&](auto& places, auto strokesOf) {
      std::vector<StrokeSet*> sets;
      for (auto& [key, place] : places) sets.push_back(&strokesOf(place));
      StrokeVersions::keepLatest(sets, result.tombstones, result.updatedAt);
    };
    keepLatest(pages, [](StrokeSet& strokes) -> StrokeSet& { return strokes; });
    keepLatest(buckets, [](MergedBucket& merged) -> StrokeSet& { return merged.strokes; });
    keepLatest(notes, [](StrokeSet& strokes) -> StrokeSet& { return strokes; });
    for (auto& [pageIndex, strokes] : pages) {
      if (!strokes.empty()) result.pdf.push_back({pageIndex, unified(strokes)});
    }
    for (auto& [number, merged] : buckets) {
      merged.bucket.strokes = unified(merged.strokes);
      if (!merged.bucket.strokes.empty()) result.reading.push_back(std::move(merged.bucket));
    }
    std::vector<InkNeutralNoteInk> noteList;
    for (auto& [note, strokes] : notes) {
      if (!strokes.empty()) noteList.push_back({note, unified(strokes)});
    }
    result.setNotes(std::move(noteList));
  }
};

// Each device's newer state, whole: two states of one device are the same history at two times.
std::optional<ReadingStates> newerStates(std::optional<ReadingStates> a, std::optional<ReadingStates> b) {
  if (!a || !b) return a ? a : b;
  for (auto& [device, state] : *b) {
    const auto [held, isNew] = a->try_emplace(device);
    if (isNew || !held->second.isOrderedNewer(state)) held->second = std::move(state);
  }
  return a;
}

}  // namespace

InkNeutralDocument merge(InkNeutralDocument a, InkNeutralDocument b) {
  InkNeutralDocument result{.schema = std::max(a.schema, b.schema),
                            .fileId = a.fileId.empty() ? b.fileId : a.fileId,
                            .documentId = a.documentId ? a.documentId : b.documentId,
                            .contentSha1 = a.contentSha1 ? a.contentSha1 : b.contentSha1,
                            .updatedAt = std::max(a.updatedAt, b.updatedAt),
                            .tombstones = std::move(a.tombstones),
                            .readingState = newerStates(std::move(a.readingState), std::move(b.readingState))};
  for (const auto& [id, removedAt] : b.tombstones) addTombstone(result.tombstones, id, removedAt);
  result.setPaperCard(InkNeutralPaperCard::newer(a.paperCard, b.paperCard));

  GatheredInk ink;
  ink.addBucketFields(a);
  ink.addBucketFields(b);
  ink.takeStrokes(a, result.tombstones);
  ink.takeStrokes(b, result.tombstones);
  ink.moveInto(result);
  return result;
}

InkNeutralDocument mergeRound(InkNeutralDocument local, InkNeutralDocument remote) {
  std::map<int64_t, BlockInkIdentity> theirs;
  for (const InkNeutralBucket& bucket : remote.reading) {
    if (bucket.identity) theirs.try_emplace(bucket.bucket, *bucket.identity);
  }
  InkNeutralDocument merged = merge(std::move(local), std::move(remote));
  for (InkNeutralBucket& bucket : merged.reading) {
    if (const auto found = theirs.find(bucket.bucket); found != theirs.end()) bucket.identity = found->second;
  }
  return merged;
}

}  // namespace quirela::InkNeutralMerge
