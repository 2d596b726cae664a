/*
 * Applies a user's edits to single annotations of a document held in memory: adding, deleting,
 * moving, colouring, rewording and reshaping. A change to an existing record goes through
 * updateTarget, which opens a DocumentEdit, finds the live record, lets the caller's change work
 * on it and commits. Adding and deleting open a DocumentEdit themselves and write their own log
 * entries. The checks throw before commit is reached, so a refused edit is not committed.
 */
#include "annotations/Edits.hpp"

#include <cmath>
#include <utility>

#include "platform/Failure.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::AnnotationEdits {
namespace {

constexpr double fullTurn = 360;

// A deleted record stays in the document and can still be found by its id, so a change has to ask
// for liveness as well.
TextAnnotation& liveTarget(AnnotationDocumentFile& document, const TargetParams& params) {
  TextAnnotation& annotation = document.at(params.localId);
  require(annotation.isLive(), "the annotation is deleted");
  return annotation;
}

template <class Change>
void updateTarget(AnnotationDocumentFile& document, const TargetParams& params, const Occasion& occasion,
                  const Change& change) {
  DocumentEdit edit(document, occasion);
  edit.update(liveTarget(document, params), params, change);
  edit.commit();
}

// Positions must not be empty, since front() of an empty vector is undefined; add checks that
// before it calls this.
TextAnnotation newAnnotation(const AddAnnotationParams& params, const Occasion& occasion) {
  const AnnotationPosition& first = params.positions.front();
  const auto colorOr = [&](TextAnnotation::RGBColor usual) { return params.color.value_or(usual); };
  switch (json::named<AnnotationKind>(params.kind.bytes()).value_or(AnnotationKind::highlight)) {
    case AnnotationKind::underline:
      return TextAnnotation::newUnderline(params.positions, params.text, colorOr(AnnotationColors::underline),
                                          occasion);
    // A note is placed by the top-left corner of the first position alone. Further positions and a
    // given colour are not used.
    case AnnotationKind::stickyNote:
      return TextAnnotation::newStickyNote(first.topLeft, first.page, params.text.value_or(""), occasion);
    case AnnotationKind::freeText:
      return TextAnnotation::newFreeText(first.topLeft, first.page, params.text.value_or(""), params.fontSize,
                                         colorOr(AnnotationColors::freeText), occasion);
    case AnnotationKind::image:
      return TextAnnotation::newImage(params.positions, colorOr(AnnotationColors::image), occasion);
    case AnnotationKind::highlight: break;
  }
  return TextAnnotation::newHighlight(params.positions, params.text, colorOr(AnnotationColors::highlight), occasion);
}

// Only the test trims: "   " gives no text at all, while " a " is kept with its spaces.
std::optional<Text> unlessBlank(TextView words) {
  if (text::trimmed(words).empty()) return std::nullopt;
  return Text(words);
}

// The box keeps its page and top-left corner and takes its size from the text. A box whose text
// was blanked keeps its old size. The new quad is complete before moveTo runs, so `old` is not
// read once the positions change.
void fitBoxToText(TextAnnotation& box) {
  if (!box.text || box.positions.empty()) return;
  const AnnotationPosition& old = box.positions.front();
  const double fontSize = box.fontSize.value_or(TextAnnotation::defaultFontSize);
  box.moveTo({TextAnnotation::freeTextQuad({old.left(), old.top()}, old.page, *box.text, fontSize)});
}

// The remainder of fmod has the sign of its dividend, so a negative one is lifted by a turn: 450
// gives 90, and -90 stays -90 and becomes 270.
double withinOneTurn(double degrees) {
  const double remainder = std::fmod(degrees, fullTurn);
  return remainder < 0 ? remainder + fullTurn : remainder;
}

// Works on its own copy, so when good positions come with a rotation that is refused, the
// document's record has not been moved.
TextAnnotation reshaped(TextAnnotation annotation, const UpdateGeometryParams& params) {
  if (params.positions) {
    require(annotation.kind != AnnotationKind::stickyNote, "a sticky note is moved, not reshaped");
    require(!params.positions->empty(), "no positions");
    annotation.moveTo(*params.positions);
  }
  if (params.rotation) {
    require(annotation.kind == AnnotationKind::freeText, "only a free-text box turns");
    require(std::isfinite(*params.rotation), "the rotation is not finite");
    annotation.rotation = withinOneTurn(*params.rotation);
  }
  return annotation;
}

}  // namespace

void add(AnnotationDocumentFile& document, const AddAnnotationParams& params, const Occasion& occasion) {
  require(!params.positions.empty(), "no positions");
  TextAnnotation& added = document.annotations.emplace_back(newAnnotation(params, occasion));
  // The anchor is set before the entry is logged, so log is given the finished record.
  if (params.anchor) added.anchor = params.anchor->structural();

  DocumentEdit edit(document, occasion);
  edit.log(AnnotationHistoryAction::created, added, params);
  edit.commit();
}

void remove(AnnotationDocumentFile& document, const DeleteParams& params, const Occasion& occasion) {
  TextAnnotation& annotation = document.at(params.localId);
  if (!annotation.isLive()) return;

  DocumentEdit edit(document, occasion);
  // Logged before the record is marked, so that log meets it as it was while live.
  edit.log(AnnotationHistoryAction::deleted, annotation, params, annotation);
  annotation.markDeleted(occasion.now);
  document.suppressRemoteId(annotation.mendeleyId);
  edit.commit();
}

void moveSticky(AnnotationDocumentFile& document, const MoveStickyParams& params, const Occasion& occasion) {
  updateTarget(document, params, occasion, [&](TextAnnotation& note) {
    require(note.kind == AnnotationKind::stickyNote, "not a sticky note");
    const CGPoint point{params.x, params.y};
    note.moveTo({{point, point, params.page}});
  });
}

void setColor(AnnotationDocumentFile& document, const SetColorParams& params, const Occasion& occasion) {
  updateTarget(document, params, occasion, [&](TextAnnotation& annotation) { annotation.color = params.color; });
}

void updateText(AnnotationDocumentFile& document, const UpdateTextParams& params, const Occasion& occasion) {
  updateTarget(document, params, occasion, [&](TextAnnotation& annotation) {
    const bool isBox = annotation.kind == AnnotationKind::freeText;
    if (isBox || annotation.kind == AnnotationKind::stickyNote) {
      annotation.text = unlessBlank(params.text);
    } else {
      // The text of a mark is the paper's; what the user writes is a comment on it.
      annotation.comment = unlessBlank(text::trimmed(params.text));
    }
    // The fit measures the new text, so it has to follow the assignment above.
    if (isBox) fitBoxToText(annotation);
  });
}

void updateGeometry(AnnotationDocumentFile& document, const UpdateGeometryParams& params, const Occasion& occasion) {
  require(params.positions || params.rotation, "no geometry");
  const TextAnnotation& before = liveTarget(document, params);
  require(before.pendingOp != AnnotationPendingOp::delete_, "the annotation is about to be deleted");

  TextAnnotation after = reshaped(before, params);
  // Returning here, before a DocumentEdit is opened, is what keeps an unchanged geometry out of
  // the log.
  if (after == before) return;
  // The move leaves `after` spent, so this change can be applied only once.
  updateTarget(document, params, occasion, [&](TextAnnotation& annotation) { annotation = std::move(after); });
}

}  // namespace quirela::AnnotationEdits
