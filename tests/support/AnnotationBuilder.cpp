/*
 * Builds annotation records and documents with fixed content. `mark` gives the base record, and
 * `synced`, `pending`, `inConflict`, `deleted` and `placed` each take a record by value, change a
 * few fields and return it, so calls nest into the state wanted. `documentOf` gathers records into
 * a document and `jsonOf` turns it into text. Times come from `longAgo`, which keeps results the
 * same from run to run; only `isRecent` reads the system clock.
 */
#include "support/AnnotationBuilder.hpp"

#include <utility>

#include "platform/json/Json.hpp"
#include "support/Fakes.hpp"

namespace quirela::test {

bool isRecent(std::optional<Timestamp> time) {
  constexpr int64_t minute = 60'000;
  const Timestamp now = systemClock().now();
  // The range is open at the old end and closed at the new one: a time 59,999 ms old passes, one
  // 60,000 ms old fails, and so does one ahead of the clock.
  return time && after(now, -minute) < *time && *time <= now;
}

AnnotationPosition lineQuad(double x, double y, int64_t page) { return {{x, y}, {x + 100, y - 10}, page}; }

TextAnnotation mark(Text id, AnnotationKind kind) {
  return {.id = std::move(id),
          .kind = kind,
          .positions = {lineQuad()},
          .color = AnnotationColors::highlight,
          .text = "marked words",
          .createdAt = longAgo,
          .lastModified = longAgo};
}

StructuralAnchor glyphAnchor() {
  // Doubles just below 2^64 lie 2,048 apart, so a fingerprint that passed through one would round
  // to 2^64 and no longer match.
  return {.blockID = "b1:0123456789abcdef",
          .blockFingerprint = UINT64_MAX - 2,
          .sectionPath = {"Methods"},
          .sourceContentSha1 = "sha",
          .glyphs = StructuralAnchor::Glyphs{.v = 1, .pages = {{.count = 9, .digest = "d", .runs = {{1, 4}}}}}};
}

TextAnnotation synced(TextAnnotation annotation, Text remoteId) {
  annotation.mendeleyId = std::move(remoteId);
  // The same instant that `remoteMark` takes by default, so a default remote record carries the
  // time acknowledged here.
  annotation.ackedRemoteModified = longAgo;
  return annotation;
}

TextAnnotation pending(TextAnnotation annotation, AnnotationPendingOp op) {
  annotation.pendingOp = op;
  return annotation;
}

TextAnnotation inConflict(TextAnnotation annotation, AnnotationConflictKind kind) {
  annotation.conflictKind = kind;
  return pending(std::move(annotation), AnnotationPendingOp::conflict);
}

TextAnnotation deleted(TextAnnotation annotation) {
  annotation.markDeleted(longAgo);
  return annotation;
}

TextAnnotation placed(TextAnnotation annotation, AnnotationPosition quad) {
  annotation.positions = {quad};
  return annotation;
}

WireRemoteAnnotation remoteMark(Text id, Timestamp modified) {
  return {.id = std::move(id),
          .type = "highlight",
          .text = "marked words",
          .positions = std::vector{lineQuad()},
          .lastModified = Text(formatDate(modified, DateStyle::milliseconds))};
}

AnnotationDocumentFile documentOf(std::vector<TextAnnotation> annotations) {
  return {.fileId = "file",
          .updatedAt = longAgo,
          .annotations = {std::move_iterator(annotations.begin()), std::move_iterator(annotations.end())}};
}

AnnotationDocumentFile largeDocument(size_t annotationCount, size_t entryCount, size_t pageCount) {
  constexpr size_t linesPerColumn = 60;
  SeededRandom random;
  const Occasion occasion{longAgo, random};
  auto document = documentOf({});
  for (size_t index = 0; index < annotationCount; ++index) {
    const size_t column = index / pageCount / linesPerColumn;
    const size_t line = index / pageCount % linesPerColumn;
    const auto quad = lineQuad(56.69 + 110.0 * column, 760.25 - 12.0 * line, 1 + index % pageCount);
    const Text words("The estimate in trial " + std::to_string(index) + " held under every condition that we tried.");
    document.annotations.push_back(TextAnnotation::newHighlight({quad}, words, AnnotationColors::highlight, occasion));
    document.annotations.back().anchor = glyphAnchor();
  }
  for (size_t index = 0; index < entryCount; ++index) {
    // Entries wrap round the annotations, so `annotationCount` may be 0 only when `entryCount` is
    // 0 too.
    const TextAnnotation& annotation = document.annotations[index % annotationCount];
    document.changeLog.push_back(AnnotationHistoryEntry::make(AnnotationHistoryAction::updated, annotation,
                                                              std::nullopt, "Ada", annotation, occasion));
  }
  return document;
}

std::string jsonOf(const AnnotationDocumentFile& document) { return AnnotationWire::encode(document); }
std::string jsonOf(const std::vector<WireRemoteAnnotation>& remotes) { return json::write(remotes); }
std::string jsonOf(const std::vector<AnnotationPosition>& positions) { return json::write(positions); }

}  // namespace quirela::test
