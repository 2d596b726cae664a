// Bringing back the before-image of a change-log entry. A tombstone is never revived, since the remote side may have
// heard of the deletion, and a conflict is left for the user to resolve: in both cases the content comes back as a new
// record.
#include <algorithm>
#include <optional>
#include <utility>

#include "annotations/Versions.hpp"
#include "platform/Failure.hpp"

namespace quirela::AnnotationEdits {
namespace {

const TextAnnotation& beforeImage(const AnnotationDocumentFile& document, TextView entryId) {
  const auto entry = std::find_if(document.changeLog.begin(), document.changeLog.end(),
                                  [&](const AnnotationHistoryEntry& candidate) { return candidate.id == entryId; });
  require(entry != document.changeLog.end(), "no such entry");
  require(entry->isRestorable(), "the entry cannot be restored");
  return *entry->before;
}

// Comment, font size, rotation, anchor and tags deliberately stay as they are now.
void restoreInPlace(TextAnnotation& annotation, const TextAnnotation& image, Timestamp now) {
  annotation.kind = image.kind;
  annotation.moveTo(image.positions);
  annotation.color = image.color;
  annotation.text = image.text;
  annotation.markEdited(now);
}

TextAnnotation restoredAsNew(TextAnnotation image, const RestoreParams& params, const Occasion& occasion) {
  image.id = occasion.newId();
  image.lastModified = occasion.now;
  if (!image.authorProfileId) image.authorProfileId = params.actorProfileId;
  if (!image.authorDisplayName) image.authorDisplayName = params.actorDisplayName;
  image.createAnew();
  image.tombstonedAt.reset();
  image.conflictKind.reset();
  return image;
}

}  // namespace

void restore(AnnotationDocumentFile& document, const RestoreParams& params, const Occasion& occasion) {
  const TextAnnotation& image = beforeImage(document, params.entryId);
  TextAnnotation* annotation = document.find(image.id);
  std::optional<TextAnnotation::RGBColor> replacedColor;
  if (annotation != nullptr && annotation->isLive() && annotation->pendingOp != AnnotationPendingOp::conflict) {
    replacedColor = annotation->color;
    restoreInPlace(*annotation, image, occasion.now);
  } else {
    annotation = &document.annotations.emplace_back(restoredAsNew(image, params, occasion));
  }

  auto entry = AnnotationHistoryEntry::make(AnnotationHistoryAction::restored, *annotation, params.actorProfileId,
                                            params.actorDisplayName, std::nullopt, occasion);
  entry.replacedColor = replacedColor;
  DocumentEdit edit(document, occasion);
  edit.log(std::move(entry));
  edit.commit();
}

}  // namespace quirela::AnnotationEdits
