// One mark on a PDF: a highlight, an underline, a sticky note, a free-text box or an image area, together with what
// synchronisation needs to know about it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "annotations/Occasion.hpp"
#include "annotations/StructuralAnchor.hpp"
#include "platform/AnnotationPosition.hpp"
#include "platform/json/Document.hpp"
#include "platform/json/Fields.hpp"
#include "platform/json/Item.hpp"
#include "platform/json/Writer.hpp"

namespace quirela {

enum class AnnotationKind : uint8_t { highlight, stickyNote, underline, freeText, image };

// What is still to be sent to the remote service.
enum class AnnotationPendingOp : uint8_t { none, create, update, delete_, conflict };

enum class AnnotationConflictKind : uint8_t { edited, remoteDeleted, duplicate };

struct TextAnnotation {
  // 0 to 255 by convention; stored as given.
  struct RGBColor {
    int64_t r = 0;
    int64_t g = 0;
    int64_t b = 0;

    bool operator==(const RGBColor&) const = default;
  };

  static constexpr double defaultFontSize = 14;

  Text id;
  // The record's id at the remote service, whichever service that is: stored documents rely on the name.
  std::optional<Text> mendeleyId;
  AnnotationKind kind = AnnotationKind::highlight;
  std::vector<AnnotationPosition> positions;
  RGBColor color;
  std::optional<Text> text;  // the marked words, or what a note or a box says
  std::optional<Text> comment;
  std::optional<double> fontSize;
  std::optional<double> rotation;  // in degrees
  Timestamp createdAt;
  Timestamp lastModified;
  std::optional<Text> authorProfileId;
  std::optional<Text> authorDisplayName;
  AnnotationPendingOp pendingOp = AnnotationPendingOp::none;
  std::optional<Timestamp> tombstonedAt;
  std::optional<Timestamp> ackedRemoteModified;  // the remote side's stamp when its version was last taken in
  // The remote item's version then, where the service numbers them: stamps in whole seconds can hide a change.
  std::optional<int64_t> ackedRemoteVersion;
  std::optional<AnnotationConflictKind> conflictKind;
  std::optional<StructuralAnchor> anchor;
  std::optional<std::vector<Text>> tags;

  // Each makes a live record under a fresh id, due to be created remotely.
  static TextAnnotation newHighlight(std::vector<AnnotationPosition> positions, std::optional<Text> text,
                                     RGBColor color, const Occasion& occasion);
  static TextAnnotation newUnderline(std::vector<AnnotationPosition> positions, std::optional<Text> text,
                                     RGBColor color, const Occasion& occasion);
  static TextAnnotation newImage(std::vector<AnnotationPosition> positions, RGBColor color, const Occasion& occasion);
  static TextAnnotation newStickyNote(CGPoint point, int64_t page, Text text, const Occasion& occasion);
  static TextAnnotation newFreeText(CGPoint topLeft, int64_t page, Text text, double fontSize, RGBColor color,
                                    const Occasion& occasion);

  // The box that a free text needs, hanging below its top-left corner.
  static CGRect freeTextRect(CGPoint topLeft, TextView text, double fontSize);
  static AnnotationPosition freeTextQuad(CGPoint topLeft, int64_t page, TextView text, double fontSize);

  bool isLive() const { return !tombstonedAt; }

  // Whether the two say the same on the page: kind, quads, colour and words, whatever their state and dates.
  bool hasSameContent(const TextAnnotation& other) const {
    return kind == other.kind && positions == other.positions && color == other.color && text == other.text &&
           comment == other.comment && fontSize == other.fontSize && rotation == other.rotation;
  }

  // Comes to say on the page what the other says, leaving its own state and dates.
  void takeContentOf(const TextAnnotation& other) {
    kind = other.kind;
    positions = other.positions;
    color = other.color;
    text = other.text;
    comment = other.comment;
    fontSize = other.fontSize;
    rotation = other.rotation;
  }

  // The operation that brings the remote side up to date with this record.
  AnnotationPendingOp pushOp() const { return mendeleyId ? AnnotationPendingOp::update : AnnotationPendingOp::create; }

  // The dirty rule: a record with nothing to send becomes due for a push; any other state stays.
  void markForSync() {
    if (pendingOp == AnnotationPendingOp::none) pendingOp = pushOp();
  }

  void markEdited(Timestamp time) {
    lastModified = time;
    markForSync();
  }

  // Lets go of a remote item that is gone, and waits to be sent as a new one.
  void createAnew() {
    mendeleyId.reset();
    ackedRemoteModified.reset();
    ackedRemoteVersion.reset();
    pendingOp = AnnotationPendingOp::create;
  }

  // Leaves a tombstone whose deletion is still to be sent, whatever was pending.
  void markDeleted(Timestamp time) {
    tombstonedAt = time;
    lastModified = time;
    pendingOp = AnnotationPendingOp::delete_;
  }

  // Glyph runs describe a place, so a real move drops them; the rest of the anchor stays.
  void moveTo(std::vector<AnnotationPosition> newPositions);

  bool operator==(const TextAnnotation&) const = default;
};

namespace AnnotationColors {

constexpr TextAnnotation::RGBColor highlight{255, 212, 0};
constexpr TextAnnotation::RGBColor underline{54, 121, 224};
constexpr TextAnnotation::RGBColor stickyNote{255, 214, 10};
constexpr TextAnnotation::RGBColor freeText{36, 36, 36};
constexpr TextAnnotation::RGBColor image = highlight;

}  // namespace AnnotationColors

template <>
inline constexpr auto json::names<AnnotationKind> = json::enumeration<AnnotationKind>({
    {AnnotationKind::highlight, "highlight"},
    {AnnotationKind::stickyNote, "sticky_note"},
    {AnnotationKind::underline, "underline"},
    {AnnotationKind::freeText, "text"},
    {AnnotationKind::image, "image"},
});

template <>
inline constexpr auto json::names<AnnotationPendingOp> = json::enumeration<AnnotationPendingOp>({
    {AnnotationPendingOp::none, "none"},
    {AnnotationPendingOp::create, "create"},
    {AnnotationPendingOp::update, "update"},
    {AnnotationPendingOp::delete_, "delete"},
    {AnnotationPendingOp::conflict, "conflict"},
});

template <>
inline constexpr auto json::names<AnnotationConflictKind> = json::enumeration<AnnotationConflictKind>({
    {AnnotationConflictKind::edited, "edited"},
    {AnnotationConflictKind::remoteDeleted, "remoteDeleted"},
    {AnnotationConflictKind::duplicate, "duplicate"},
});

template <>
inline constexpr auto json::fields<TextAnnotation::RGBColor> = json::record(  //
    json::field("r", &TextAnnotation::RGBColor::r),                           //
    json::field("g", &TextAnnotation::RGBColor::g),                           //
    json::field("b", &TextAnnotation::RGBColor::b));

template <>
inline constexpr auto json::fields<TextAnnotation> = json::record(             //
    json::field("id", &TextAnnotation::id),                                    //
    json::field("mendeleyId", &TextAnnotation::mendeleyId),                    //
    json::field("kind", &TextAnnotation::kind),                                //
    json::field("positions", &TextAnnotation::positions),                      //
    json::field("color", &TextAnnotation::color),                              //
    json::field("text", &TextAnnotation::text),                                //
    json::field("comment", &TextAnnotation::comment),                          //
    json::field("fontSize", &TextAnnotation::fontSize),                        //
    json::field("rotation", &TextAnnotation::rotation),                        //
    json::field("createdAt", &TextAnnotation::createdAt).orDefault(),          //
    json::field("lastModified", &TextAnnotation::lastModified),                //
    json::field("authorProfileId", &TextAnnotation::authorProfileId),          //
    json::field("authorDisplayName", &TextAnnotation::authorDisplayName),      //
    json::field("pendingOp", &TextAnnotation::pendingOp),                      //
    json::field("tombstonedAt", &TextAnnotation::tombstonedAt),                //
    json::field("ackedRemoteModified", &TextAnnotation::ackedRemoteModified),  //
    json::field("ackedRemoteVersion", &TextAnnotation::ackedRemoteVersion),    //
    json::field("conflictKind", &TextAnnotation::conflictKind),                //
    json::field("anchor", &TextAnnotation::anchor),                            //
    json::field("tags", &TextAnnotation::tags));

// As the table says, except that a record without "createdAt" takes its `lastModified` for it.
template <>
struct json::Codec<TextAnnotation> {
  static void read(Node node, TextAnnotation& annotation);
  static void read(const Item& item, TextAnnotation& annotation);
  static void write(Writer& writer, const TextAnnotation& annotation);
};

}  // namespace quirela
