/*
 * Lists the live records for the host and stores the anchors, glyph runs and moves that it sends
 * back. The three writers share `storeEach`, which finds each entry's live record by id and stamps
 * the document once if a callback reports a change. Anchors have to be in place before glyph runs,
 * because `storeGlyphs` accepts runs only for an anchor with the content hash that was sent.
 * `reanchor` also passes its changes through a `DocumentEdit`, so each is logged with its
 * before-image.
 */
#include "annotations/Anchors.hpp"

#include <set>
#include <utility>

#include "platform/Numbers.hpp"

namespace quirela::AnnotationAnchors {
namespace {

// Has `store` apply each entry to the live record it names, and stamps the document if it stored any.
template <class Entry, class Store>
bool storeEach(AnnotationDocumentFile& document, const std::vector<Entry>& entries, Timestamp now, const Store& store) {
  // The index points into the records, so `store` may alter a record in place but must not add,
  // remove or rename one.
  const AnnotationIndex index(document.annotations);
  bool changed = false;
  for (const Entry& entry : entries) {
    if (TextAnnotation* annotation = index.findLive(entry.localId)) changed |= store(*annotation, entry);
  }
  if (changed) document.updatedAt = now;
  return changed;
}

bool storeAnchor(TextAnnotation& annotation, const SetAnchorsParams::Entry& entry) {
  auto& stored = annotation.anchor;
  // An anchor that is still current wins over the one sent; only a missing or outdated anchor is
  // replaced.
  if (stored && stored->isCurrent()) return false;
  auto anchor = entry.anchor.structural();
  if (!anchor) return false;

  // Glyph runs depend on the PDF alone, so they outlive a change of normaliser.
  if (stored && !stored->sourceContentSha1.empty() && stored->sourceContentSha1 == anchor->sourceContentSha1) {
    // The runs must be taken over before the next assignment overwrites the old anchor. Empty
    // hashes are ruled out above because two of them would match without showing that the PDF is
    // the same.
    anchor->glyphs = std::move(stored->glyphs);
  }
  stored = std::move(anchor);
  return true;
}

// Each page of runs is well formed, is a page of the annotation, and occurs once.
bool fitPositions(const StructuralAnchor::Glyphs& glyphs, const std::vector<AnnotationPosition>& positions) {
  std::set<int64_t> unclaimedPages;
  for (const AnnotationPosition& position : positions) {
    // Positions count pages from 1 and glyph runs from 0, so page 3 is entered as 2. A page number
    // too low to subtract from fails the check.
    const auto pageIndex = checkedSubtract(position.page, 1);
    if (!pageIndex) return false;
    unclaimedPages.insert(*pageIndex);
  }
  for (const auto& page : glyphs.pages) {
    const auto address = page.address();
    // Erasing a claimed page also catches repeats: with positions on pages 3 and 4 the set is {2,
    // 3}, and a second run page 2 erases nothing and is refused. Pages left unclaimed are allowed.
    if (!address || address->runs.empty() || unclaimedPages.erase(page.page) == 0) return false;
  }
  return !glyphs.pages.empty();
}

bool storeGlyphs(TextAnnotation& annotation, const SetGlyphsParams::Entry& entry, TextView sourceContentSha1) {
  auto& anchor = annotation.anchor;
  if (!anchor || anchor->sourceContentSha1 != sourceContentSha1 || annotation.positions != entry.positions) {
    return false;
  }
  // Runs equal to the stored ones count as no change, so the document is not stamped. Absent runs
  // skip the fit check, since they only clear what is stored.
  if (anchor->glyphs == entry.glyphs || (entry.glyphs && !fitPositions(*entry.glyphs, entry.positions))) return false;
  anchor->glyphs = entry.glyphs;
  return true;
}

}  // namespace

std::vector<WireAnchorSubject> subjects(const AnnotationDocumentFile& document) {
  std::vector<WireAnchorSubject> listing;
  for (const TextAnnotation& annotation : document.annotations) {
    if (!annotation.isLive()) continue;
    WireAnchorSubject subject{
        .localId = annotation.id, .kind = annotation.kind, .positions = annotation.positions, .text = annotation.text};
    if (annotation.anchor) {
      subject.anchor = WireAnchor::from(*annotation.anchor);
      subject.glyphs = annotation.anchor->glyphs;
    }
    listing.push_back(std::move(subject));
  }
  return listing;
}

bool setAnchors(AnnotationDocumentFile& document, const SetAnchorsParams& params, const Occasion& occasion) {
  return storeEach(document, params.anchors, occasion.now, storeAnchor);
}

bool setGlyphs(AnnotationDocumentFile& document, const SetGlyphsParams& params, const Occasion& occasion) {
  // An empty hash would equal that of an anchor stored without one, and so prove nothing about the
  // PDF.
  if (params.sourceContentSha1.empty()) return false;
  return storeEach(document, params.glyphs, occasion.now, [&](TextAnnotation& annotation, const auto& entry) {
    return storeGlyphs(annotation, entry, params.sourceContentSha1);
  });
}

bool reanchor(AnnotationDocumentFile& document, const ReanchorParams& params, const Occasion& occasion) {
  DocumentEdit edit(document, occasion);
  const bool changed = storeEach(document, params.moves, occasion.now, [&](TextAnnotation& target, const auto& move) {
    auto anchor = move.anchor.structural();
    // Refused before `update`, so that a skipped move leaves no log entry and no edit mark.
    if (!anchor || move.positions.empty()) return false;
    edit.update(target, params, [&](TextAnnotation& annotation) {
      annotation.positions = move.positions;
      annotation.anchor = std::move(anchor);
    });
    return true;
  });
  // `commit` stamps the document even with no entries, so it must not run when every move was
  // skipped.
  if (changed) edit.commit();
  return changed;
}

}  // namespace quirela::AnnotationAnchors
