// What a user does to one annotation. A refused edit throws a Failure. An edit that changes nothing is still stamped
// and logged, except where it says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "annotations/DocumentEdit.hpp"
#include "annotations/WireAnchor.hpp"

namespace quirela {

struct AddAnnotationParams : ActorParams {
  Text kind;  // whatever names no other kind makes a highlight
  std::optional<Text> text;
  std::optional<TextAnnotation::RGBColor> color;
  double fontSize = TextAnnotation::defaultFontSize;
  std::vector<AnnotationPosition> positions;
  std::optional<WireAnchor> anchor;
};

// What the parameters of every change to one existing record have in common.
struct TargetParams : ActorParams {
  Text localId;
};

struct DeleteParams : TargetParams {};

struct MoveStickyParams : TargetParams {
  int64_t page = 0;
  double x = 0;
  double y = 0;
};

struct SetColorParams : TargetParams {
  TextAnnotation::RGBColor color;
};

struct UpdateTextParams : TargetParams {
  Text text;
};

struct UpdateGeometryParams : TargetParams {
  std::optional<std::vector<AnnotationPosition>> positions;
  std::optional<double> rotation;
};

namespace AnnotationEdits {

void add(AnnotationDocumentFile& document, const AddAnnotationParams& params, const Occasion& occasion);
// Does nothing to a record that is deleted already.
void remove(AnnotationDocumentFile& document, const DeleteParams& params, const Occasion& occasion);
void moveSticky(AnnotationDocumentFile& document, const MoveStickyParams& params, const Occasion& occasion);
void setColor(AnnotationDocumentFile& document, const SetColorParams& params, const Occasion& occasion);
void updateText(AnnotationDocumentFile& document, const UpdateTextParams& params, const Occasion& occasion);
// Does nothing when the record has that geometry already.
void updateGeometry(AnnotationDocumentFile& document, const UpdateGeometryParams& params, const Occasion& occasion);

}  // namespace AnnotationEdits

}  // namespace quirela
