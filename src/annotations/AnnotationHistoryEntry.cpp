/*
 * Builds change log entries and tells which of them can be restored. An entry takes its own copies
 * of the record's id, kind, page and summary, so it still describes the change after the record
 * has moved on.
 */
#include "annotations/AnnotationHistoryEntry.hpp"

#include <utility>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela {
namespace {

constexpr size_t maxSummaryGraphemes = 120;

std::optional<Text> opening(const std::optional<Text>& whole) {
  // Blank text counts as absent, which lets `summaryOf` go on to the comment: a text of two spaces
  // with the comment " Check this " gives "Check this".
  if (!whole) return std::nullopt;
  const TextView words = text::trimmed(*whole);
  if (words.empty()) return std::nullopt;
  return Text(text::firstGraphemes(words, maxSummaryGraphemes));
}

}  // namespace

AnnotationHistoryEntry AnnotationHistoryEntry::make(AnnotationHistoryAction action, const TextAnnotation& annotation,
                                                    std::optional<Text> actorProfileId, Text actorDisplayName,
                                                    std::optional<TextAnnotation> before, const Occasion& occasion) {
  return {
      .id = occasion.newId(),
      .at = occasion.now,
      .action = action,
      .annotationId = annotation.id,
      .kind = annotation.kind,
      .page = annotation.positions.empty() ? 1 : annotation.positions.front().page,
      .summary = summaryOf(annotation.text, annotation.comment),
      .actorProfileId = std::move(actorProfileId),
      .actorDisplayName = std::move(actorDisplayName),
      .before = std::move(before),
  };
}

std::optional<Text> AnnotationHistoryEntry::summaryOf(const std::optional<Text>& text,
                                                      const std::optional<Text>& comment) {
  if (auto ofText = opening(text)) return ofText;
  return opening(comment);
}

bool AnnotationHistoryEntry::isRestorable() const {
  using enum AnnotationHistoryAction;
  // The action alone is not enough: a deletion logged without its before-image has nothing to go
  // back to.
  return before &&
         (action == updated || action == deleted || action == syncedFromRemote || action == conflictKeptRemote);
}

}  // namespace quirela
