// Between Zotero's annotation items and the library's records. Zotero counts pages from 0, keeps what a note or a
// free text says in the comment, and has one page for all the rectangles of an item.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "annotations/WireRemoteAnnotation.hpp"

namespace quirela {

using NumberLists = std::vector<std::vector<double>>;

struct ZoteroAnnotationPosition {
  int64_t pageIndex = 0;
  NumberLists rects;                 // two opposite corners each
  std::optional<NumberLists> paths;  // of ink, one for each stroke
  std::optional<double> width;       // of ink
  std::optional<double> fontSize;
  std::optional<double> rotation;
};

// The data of one item. A listing may hold other items than annotations: their type is `unknown`.
struct ZoteroAnnotation {
  enum class AnnotationType : uint8_t { highlight, underline, note, text, image, ink, unknown };

  Text key;
  int64_t version = 0;
  AnnotationType annotationType = AnnotationType::unknown;
  std::optional<Text> annotationText;
  std::optional<Text> annotationComment;
  std::optional<Text> annotationColor;
  std::optional<Text> annotationPageLabel;
  std::optional<ZoteroAnnotationPosition> annotationPosition;
  Text parentItem;
  std::optional<Text> dateAdded;
  std::optional<Text> dateModified;
  std::optional<Text> md5;
};

template <>
inline constexpr auto json::names<ZoteroAnnotation::AnnotationType> =
    json::enumeration<ZoteroAnnotation::AnnotationType>({
        {ZoteroAnnotation::AnnotationType::highlight, "highlight"},
        {ZoteroAnnotation::AnnotationType::underline, "underline"},
        {ZoteroAnnotation::AnnotationType::note, "note"},
        {ZoteroAnnotation::AnnotationType::text, "text"},
        {ZoteroAnnotation::AnnotationType::image, "image"},
        {ZoteroAnnotation::AnnotationType::ink, "ink"},
        {ZoteroAnnotation::AnnotationType::unknown, "unknown"},
    });

// The body of an update. What is absent stays as Zotero has it.
struct ZoteroAnnotationPatch {
  std::optional<Text> annotationText;
  std::optional<Text> annotationComment;
  std::optional<Text> annotationColor;
  std::optional<Text> annotationPageLabel;
  ZoteroAnnotationPosition annotationPosition;
};

// The body of a create.
struct ZoteroAnnotationWrite : ZoteroAnnotationPatch {
  Text parentItem;
  Text annotationType;
  Text itemType = "annotation";
};

namespace ZoteroAnnotationMapping {

struct InkItem {
  Text key;
  int64_t version = 0;
  int64_t pageIndex = 0;
  std::optional<Text> colorHex;
  double width = 0;
  NumberLists paths;
};

struct InkPatchParams {
  int64_t pageIndex = 0;
  NumberLists paths;
  double width = 0;
};

struct InkWriteParams : InkPatchParams {
  Text parentItem;
  Text colorHex;
};

// Each passes over the items that are not of its sort, or that lie nowhere.
std::vector<WireRemoteAnnotation> remoteRecords(std::span<const ZoteroAnnotation> items);
std::vector<InkItem> inkItems(std::span<const ZoteroAnnotation> items);

// Fails on a blank parent.
ZoteroAnnotationWrite createBody(const TextAnnotation& annotation, TextView parentItem);
// `remoteText` is the marked text as Zotero holds it. The record's own is sent only when it is known to differ.
ZoteroAnnotationPatch updateBody(const TextAnnotation& annotation, const std::optional<Text>& remoteText);

// Both fail on a negative page index; a create also on an empty parent, and on a page too high to be labelled.
ZoteroAnnotationWrite inkWrite(const InkWriteParams& params);
ZoteroAnnotationPatch inkPatch(const InkPatchParams& params);

}  // namespace ZoteroAnnotationMapping

}  // namespace quirela
