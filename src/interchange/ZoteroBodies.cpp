// From annotations and ink to the bodies of Zotero's create and update requests.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "annotations/RemoteSync.hpp"
#include "interchange/ZoteroAnnotationMapping.hpp"
#include "platform/Digests.hpp"
#include "platform/Failure.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::ZoteroAnnotationMapping {
namespace {

// Coordinates are sent to three decimals and ink widths to two.
constexpr double coordinateScale = 1000;
constexpr double widthScale = 100;

double rounded(double value, double scale = coordinateScale) { return std::round(value * scale) / scale; }

Text colorHex(const TextAnnotation::RGBColor& color) {
  const auto channel = [](int64_t value) { return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)); };
  return Text("#" + hexadecimal(std::array{channel(color.r), channel(color.g), channel(color.b)}));
}

// All rectangles go on the lowest page, since an item has only one.
ZoteroAnnotationPosition encodePosition(std::span<const AnnotationPosition> quads) {
  ZoteroAnnotationPosition position;
  int64_t lowestPage = quads.empty() ? 1 : quads.front().page;
  for (const AnnotationPosition& quad : quads) {
    lowestPage = std::min(lowestPage, quad.page);
    position.rects.push_back(
        {rounded(quad.left()), rounded(quad.bottom()), rounded(quad.right()), rounded(quad.top())});
  }
  position.pageIndex = std::max<int64_t>(lowestPage, 1) - 1;
  return position;
}

bool keepsTextInComment(AnnotationKind kind) {
  return kind == AnnotationKind::stickyNote || kind == AnnotationKind::freeText;
}

// Everything that Zotero keeps of an annotation. `remote` is its neutral form, which has only the fields of its kind.
ZoteroAnnotationPatch contentOf(const TextAnnotation& annotation, const WireRemoteAnnotation& remote) {
  ZoteroAnnotationPatch content{.annotationColor = colorHex(annotation.color),
                                .annotationPosition = encodePosition(annotation.positions)};
  if (keepsTextInComment(annotation.kind)) {
    content.annotationComment = remote.text;
  } else {
    content.annotationText = remote.text;
    content.annotationComment = remote.comment;
  }
  if (!annotation.positions.empty())
    content.annotationPageLabel = Text(std::to_string(annotation.positions.front().page));
  content.annotationPosition.fontSize = remote.fontSize;
  content.annotationPosition.rotation = remote.rotation;
  return content;
}

}  // namespace

ZoteroAnnotationWrite createBody(const TextAnnotation& annotation, TextView parentItem) {
  const TextView parent = text::trimmed(parentItem);
  require(!parent.empty(), "no parent item");
  // The neutral form names its types as Zotero does.
  const WireRemoteAnnotation remote = RemoteSync::makeDTO(annotation);
  return {contentOf(annotation, remote), Text(parent), *remote.type};
}

ZoteroAnnotationPatch updateBody(const TextAnnotation& annotation, const std::optional<Text>& remoteText) {
  ZoteroAnnotationPatch patch = contentOf(annotation, RemoteSync::makeDTO(annotation));
  if (!remoteText || patch.annotationText == remoteText) patch.annotationText.reset();
  // An empty comment clears the one that Zotero has; for a note or a box, that is its text.
  if (!patch.annotationComment) patch.annotationComment = "";
  return patch;
}

ZoteroAnnotationPatch inkPatch(const InkPatchParams& params) {
  require(params.pageIndex >= 0, "negative page index");
  NumberLists paths = params.paths;
  for (auto& path : paths) {
    for (double& coordinate : path) coordinate = rounded(coordinate);
  }
  return {.annotationPosition = {
              .pageIndex = params.pageIndex, .paths = std::move(paths), .width = rounded(params.width, widthScale)}};
}

ZoteroAnnotationWrite inkWrite(const InkWriteParams& params) {
  require(!params.parentItem.empty(), "no parent item");
  ZoteroAnnotationWrite body{inkPatch(params), params.parentItem,
                             Text(json::nameOf(ZoteroAnnotation::AnnotationType::ink))};
  body.annotationColor = params.colorHex;
  body.annotationPageLabel = Text(std::to_string(orFail(checkedAdd(params.pageIndex, 1), "the page has no number")));
  return body;
}

}  // namespace quirela::ZoteroAnnotationMapping
