/*
 * Builds new annotations, estimates the box of a free text and moves existing marks. The factories
 * share one helper that fills in the id, the dates and the pending create, so they differ in kind,
 * positions, words and colour. A free text also gets its quad from the estimated rectangle, then
 * its font size and rotation.
 */
#include "annotations/TextAnnotation.hpp"

#include <algorithm>
#include <utility>

#include "platform/text/Graphemes.hpp"

namespace quirela {
namespace {

// The library has no fonts, so a free-text box is estimated from its characters. Ratios are to the font size.
constexpr double characterWidthRatio = 0.62;
constexpr double lineHeightRatio = 1.45;
constexpr double minBoxHeightRatio = 1.5;
constexpr double horizontalPadding = 12;
constexpr double verticalPadding = 6;
constexpr double minBoxWidth = 50;
constexpr double maxBoxWidth = 360;

// CR LF is a single grapheme, so testing the last byte lets both "\n" and "\r\n" end a line.
bool isLineFeed(Grapheme grapheme) { return grapheme.bytes().ends_with('\n'); }

TextAnnotation newRecord(AnnotationKind kind, std::vector<AnnotationPosition> positions, std::optional<Text> text,
                         TextAnnotation::RGBColor color, const Occasion& occasion) {
  // Both dates come from the same `now`, so they start out equal. `mendeleyId` stays absent, which
  // agrees with the pending create: `pushOp()` would choose the same.
  return {
      .id = occasion.newId(),
      .kind = kind,
      .positions = std::move(positions),
      .color = color,
      .text = std::move(text),
      .createdAt = occasion.now,
      .lastModified = occasion.now,
      .pendingOp = AnnotationPendingOp::create,
  };
}

}  // namespace

TextAnnotation TextAnnotation::newHighlight(std::vector<AnnotationPosition> positions, std::optional<Text> text,
                                            RGBColor color, const Occasion& occasion) {
  return newRecord(AnnotationKind::highlight, std::move(positions), std::move(text), color, occasion);
}

TextAnnotation TextAnnotation::newUnderline(std::vector<AnnotationPosition> positions, std::optional<Text> text,
                                            RGBColor color, const Occasion& occasion) {
  return newRecord(AnnotationKind::underline, std::move(positions), std::move(text), color, occasion);
}

TextAnnotation TextAnnotation::newImage(std::vector<AnnotationPosition> positions, RGBColor color,
                                        const Occasion& occasion) {
  return newRecord(AnnotationKind::image, std::move(positions), std::nullopt, color, occasion);
}

TextAnnotation TextAnnotation::newStickyNote(CGPoint point, int64_t page, Text text, const Occasion& occasion) {
  // A pin has no extent: both corners are the same point.
  const AnnotationPosition pin{point, point, page};
  return newRecord(AnnotationKind::stickyNote, {pin}, std::move(text), AnnotationColors::stickyNote, occasion);
}

TextAnnotation TextAnnotation::newFreeText(CGPoint topLeft, int64_t page, Text text, double fontSize, RGBColor color,
                                           const Occasion& occasion) {
  // Measured before `text` is moved into the record, since the moved-from text can no longer be
  // relied on.
  const AnnotationPosition quad = freeTextQuad(topLeft, page, text, fontSize);
  TextAnnotation box = newRecord(AnnotationKind::freeText, {quad}, std::move(text), color, occasion);
  box.fontSize = fontSize;
  box.rotation = 0;
  return box;
}

CGRect TextAnnotation::freeTextRect(CGPoint topLeft, TextView text, double fontSize) {
  const auto lines = text::split(text, isLineFeed, text::EmptyPieces::keep);
  size_t longestLine = 0;
  for (const TextView line : lines) longestLine = std::max(longestLine, text::graphemeCount(line));

  // At size 14, one line of 10 graphemes gives 86.8 + 12 = 98.8 wide and 20.3 + 6 = 26.3 high; 3
  // graphemes give 38.04, which is raised to 50.
  const double textWidth = static_cast<double>(longestLine) * fontSize * characterWidthRatio;
  const double textHeight = static_cast<double>(lines.size()) * fontSize * lineHeightRatio;
  const double width = std::clamp(textWidth + horizontalPadding, minBoxWidth, maxBoxWidth);
  const double height = std::max(textHeight + verticalPadding, minBoxHeightRatio * fontSize);
  // y grows upwards, so the origin is the bottom-left corner and the top edge stays at `topLeft.y`
  // whatever the height.
  return {topLeft.x, topLeft.y - height, width, height};
}

AnnotationPosition TextAnnotation::freeTextQuad(CGPoint topLeft, int64_t page, TextView text, double fontSize) {
  const CGRect box = freeTextRect(topLeft, text, fontSize);
  return {{box.minX(), box.maxY()}, {box.maxX(), box.minY()}, page};
}

void TextAnnotation::moveTo(std::vector<AnnotationPosition> newPositions) {
  // The comparison needs the old positions, so it precedes the assignment. Dates and pending
  // operation stay as they are; `markEdited` sets those.
  if (anchor && newPositions != positions) anchor->glyphs.reset();
  positions = std::move(newPositions);
}

}  // namespace quirela
