/*
 * Compares two ink documents part by part, with times cut to whole seconds. The stricter
 * comparison adds the schema, the paper card and the bases to the looser one, so it can never hold
 * where the looser one fails.
 */
#include "ink/InkSidecarSameContent.hpp"

#include <algorithm>
#include <tuple>

namespace quirela::InkSidecarSyncEngine {
namespace {

Timestamp asWritten(Timestamp time) { return time.wholeSeconds(); }

InkNeutralReadingState asWritten(InkNeutralReadingState state) {
  for (auto* time : {&state.lastOpenedAt, &state.markedReadAt, &state.resetAt}) {
    if (*time) *time = asWritten(**time);
  }
  state.updatedAt = asWritten(state.updatedAt);
  return state;
}

// Needs equal keys and an equal number of entries, so a tombstone on one side only counts as a
// change.
template <class Map>
bool sameAsWritten(const Map& a, const Map& b) {
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
    return x.first == y.first && asWritten(x.second) == asWritten(y.second);
  });
}

// An absent map differs from an empty one.
bool sameReadingStates(const std::optional<ReadingStates>& a, const std::optional<ReadingStates>& b) {
  return a && b ? sameAsWritten(*a, *b) : a == b;
}

// A member added to InkNeutralBucket goes unnoticed until it is listed on both sides here.
bool sameApartFromBasis(const InkNeutralBucket& a, const InkNeutralBucket& b) {
  return std::tie(a.bucket, a.identity, a.space, a.anchorWidth, a.strokes) ==
         std::tie(b.bucket, b.identity, b.space, b.anchorWidth, b.strokes);
}

bool sameBasis(const InkNeutralBucket& a, const InkNeutralBucket& b) { return a.basis == b.basis; }

// A missing hash matches any other; only two present and different hashes tell files with one id
// apart.
bool areForOneFile(const InkNeutralDocument& a, const InkNeutralDocument& b) {
  return a.fileId == b.fileId && (!a.contentSha1 || !b.contentSha1 || a.contentSha1 == b.contentSha1);
}

}  // namespace

bool sameContent(const InkNeutralDocument& a, const InkNeutralDocument& b) {
  // The cheap comparisons come first, the strokes last.
  return a.schema == b.schema && a.paperCard == b.paperCard &&
         (!areForOneFile(a, b) || std::ranges::equal(a.reading, b.reading, sameBasis)) &&
         sameContentApartFromWhatThisBuildAdds(a, b);
}

bool sameContentApartFromWhatThisBuildAdds(const InkNeutralDocument& a, const InkNeutralDocument& b) {
  return a.documentId == b.documentId && sameAsWritten(a.tombstones, b.tombstones) &&
         sameReadingStates(a.readingState, b.readingState) && a.pdf == b.pdf &&
         std::ranges::equal(a.reading, b.reading, sameApartFromBasis) && a.notes == b.notes;
}

}  // namespace quirela::InkSidecarSyncEngine
