// Annotation records and documents for tests, and a way to pass them through the exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annotations/AnnotationWire.hpp"
#include "annotations/WireRemoteAnnotation.hpp"
#include "support/Host.hpp"

namespace quirela::test {

// When everything that is built here was made and last changed: 2024-01-02T03:04:05.678Z.
constexpr Timestamp longAgo{1'704'164'645'678};

constexpr Timestamp after(Timestamp time, int64_t milliseconds) { return {time.milliseconds + milliseconds}; }

// Whether the time is a reading of the system clock, taken during this test.
bool isRecent(std::optional<Timestamp> time);

// A line of text, 100 wide and 10 high, by its top-left corner.
AnnotationPosition lineQuad(double x = 50, double y = 700, int64_t page = 1);

// A live record on `lineQuad()` with nothing to send and no remote id.
TextAnnotation mark(Text id, AnnotationKind kind = AnnotationKind::highlight);

// A current anchor on the content "sha", with a fingerprint that no double holds and glyph runs on the first page.
StructuralAnchor glyphAnchor();

TextAnnotation synced(TextAnnotation annotation, Text remoteId);
TextAnnotation pending(TextAnnotation annotation, AnnotationPendingOp op);
TextAnnotation inConflict(TextAnnotation annotation, AnnotationConflictKind kind);
TextAnnotation deleted(TextAnnotation annotation);
TextAnnotation placed(TextAnnotation annotation, AnnotationPosition quad);

// A highlight on `lineQuad()`.
WireRemoteAnnotation remoteMark(Text id, Timestamp modified = longAgo);

AnnotationDocumentFile documentOf(std::vector<TextAnnotation> annotations);

// Anchored highlights, each in a place of its own, with a log of edits to them in turn.
AnnotationDocumentFile largeDocument(size_t annotationCount, size_t entryCount, size_t pageCount);

std::string jsonOf(const AnnotationDocumentFile& document);
std::string jsonOf(const std::vector<WireRemoteAnnotation>& remotes);
std::string jsonOf(const std::vector<AnnotationPosition>& positions);

// The document that an export makes of this one.
template <class Export, class... Arguments>
AnnotationDocumentFile edited(Export function, const AnnotationDocumentFile& document, const Arguments&... arguments) {
  return AnnotationWire::decode(call(function, jsonOf(document), arguments...));
}

}  // namespace quirela::test
