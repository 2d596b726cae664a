// From Zotero's items to remote records and ink items.
#include <charconv>
#include <utility>

#include "annotations/RemoteSync.hpp"
#include "interchange/ZoteroAnnotationMapping.hpp"
#include "platform/Numbers.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::ZoteroAnnotationMapping {
namespace {

using Type = ZoteroAnnotation::AnnotationType;

// Counted after the # is trimmed and before a sign is removed.
constexpr size_t hexColorLength = 6;
// For ink whose position names no width, since InkItem has to carry one.
constexpr double defaultInkWidth = 2;

// "#FFD400" gives 255, 212, 0. A short form such as "#FD0", or eight digits with an alpha, gives
// no colour, and the item is kept without one.
std::optional<TextAnnotation::RGBColor> colorFromHex(const std::optional<Text>& hex) {
  if (!hex) return std::nullopt;
  std::string_view digits = text::trimmed(*hex, [](char32_t scalar) { return scalar == '#'; }).bytes();
  if (digits.size() != hexColorLength) return std::nullopt;

  // It is read as any unsigned number is, so its first character may be a sign.
  const bool negative = digits.starts_with('-');
  // The sign has already counted as one of the six: "+12345" is read as 0x012345, and "-00000" as
  // black, while "-00001" is refused below.
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  uint32_t rgb = 0;
  const char* end = digits.data() + digits.size();
  // Stopping short of the end means a character that is no hexadecimal digit. Six digits at most
  // cannot overflow 32 bits, so the error code need not be looked at.
  if (std::from_chars(digits.data(), end, rgb, 16).ptr != end || (negative && rgb != 0)) return std::nullopt;
  return TextAnnotation::RGBColor{rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF};
}

// Records count pages from 1, so index 0 becomes page 1. An index that cannot be raised by one
// gives no rectangles, and the caller then drops the item.
std::vector<AnnotationPosition> decodePositions(const ZoteroAnnotationPosition& position) {
  const auto page = checkedAdd(position.pageIndex, 1);
  if (!page) return {};
  std::vector<AnnotationPosition> quads;
  for (const auto& rect : position.rects) {
    // A list with fewer than four numbers is skipped by itself; numbers after the fourth are
    // ignored.
    if (rect.size() >= 4) quads.push_back({{rect[0], rect[1]}, {rect[2], rect[3]}, *page});
  }
  return quads;
}

// Parsing is only a test: the date goes on as the text that Zotero sent.
std::optional<Text> ifDate(const std::optional<Text>& date) {
  return RemoteSync::parsedStamp(date) ? date : std::nullopt;
}

std::optional<WireRemoteAnnotation> toWireRemoteAnnotation(const ZoteroAnnotation& item) {
  const Type type = item.annotationType;
  if (type == Type::ink || type == Type::unknown || !item.annotationPosition) return std::nullopt;
  auto positions = decodePositions(*item.annotationPosition);
  if (positions.empty()) return std::nullopt;

  WireRemoteAnnotation remote{
      .id = item.key,
      .type = Text(json::nameOf(type)),
      .color = colorFromHex(item.annotationColor),
      .text = item.annotationText,
      .comment = item.annotationComment,
      .positions = std::move(positions),
      .created = ifDate(item.dateAdded),
      .lastModified = ifDate(item.dateModified),
      .version = item.version,
  };
  const bool keepsTextInComment = type == Type::note || type == Type::text;
  // The exchange empties the comment, so that a note's words do not appear twice. Without a
  // comment, annotationText stays as the text. contentOf does the reverse on the way out.
  if (keepsTextInComment && remote.comment) remote.text = std::exchange(remote.comment, std::nullopt);
  if (type == Type::text) {
    remote.fontSize = item.annotationPosition->fontSize;
    remote.rotation = item.annotationPosition->rotation;
  }
  return remote;
}

}  // namespace

std::vector<WireRemoteAnnotation> remoteRecords(std::span<const ZoteroAnnotation> items) {
  std::vector<WireRemoteAnnotation> remotes;
  for (const ZoteroAnnotation& item : items) {
    if (auto remote = toWireRemoteAnnotation(item)) remotes.push_back(*std::move(remote));
  }
  return remotes;
}

std::vector<InkItem> inkItems(std::span<const ZoteroAnnotation> items) {
  std::vector<InkItem> ink;
  for (const ZoteroAnnotation& item : items) {
    const auto& position = item.annotationPosition;
    // Only the list of strokes is tested for being empty, not the strokes in it.
    if (item.annotationType != Type::ink || !position || !position->paths || position->paths->empty()) continue;
    // Unlike a remote record, an ink item keeps the page index from 0 and the colour as unparsed
    // text.
    ink.push_back({.key = item.key,
                   .version = item.version,
                   .pageIndex = position->pageIndex,
                   .colorHex = item.annotationColor,
                   .width = position->width.value_or(defaultInkWidth),
                   .paths = *position->paths});
  }
  return ink;
}

}  // namespace quirela::ZoteroAnnotationMapping
