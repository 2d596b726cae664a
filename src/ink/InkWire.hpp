// The parameter blocks of the exports that edit an ink document, as JSON.
#pragma once

#include <optional>
#include <tuple>

#include "ink/InkEditing.hpp"
#include "ink/NoteInk.hpp"
#include "platform/json/Json.hpp"

namespace quirela {

// A record that the host holds as a JSON text of its own. One that does not read counts as absent: a stroke is worth
// more than what is known about its block.
template <class Record>
std::optional<Record> readIfSound(const std::optional<Text>& text) {
  return text ? json::tryRead<Record>(text->bytes()) : std::nullopt;
}

// The common part of every stroke that a host sends. The records below append their own fields to
// it, so a field added here is also read for restorable strokes, page strokes, reading strokes and
// note strokes. Each specialization must stand before the one that builds on it.
template <>
inline constexpr auto json::fields<DrawnStroke> = json::record(  //
    json::field("tool", &DrawnStroke::tool),                     //
    json::field("color", &DrawnStroke::color),                   //
    json::field("width", &DrawnStroke::width),                   //
    json::field("points", &DrawnStroke::points));

template <>
inline constexpr auto json::fields<RestorableStroke> =
    std::tuple_cat(json::fields<DrawnStroke>, json::record(json::field("restores", &RestorableStroke::restores)));

template <>
inline constexpr auto json::fields<AddStrokeParams> =
    std::tuple_cat(json::fields<RestorableStroke>, json::record(                                                 //
                                                       json::field("pageIndex", &AddStrokeParams::pageIndex),    //
                                                       json::field("documentId", &AddStrokeParams::documentId),  //
                                                       json::field("zoteroKey", &AddStrokeParams::zoteroKey)));

// The identity and the basis are not listed, because they arrive as JSON texts and are read by the
// codec below.
template <>
inline constexpr auto json::fields<AddReadingStrokeParams> = std::tuple_cat(
    json::fields<RestorableStroke>, json::record(                                                          //
                                        json::field("bucket", &AddReadingStrokeParams::bucket),            //
                                        json::field("space", &AddReadingStrokeParams::space),              //
                                        json::field("anchorWidth", &AddReadingStrokeParams::anchorWidth),  //
                                        json::field("documentId", &AddReadingStrokeParams::documentId)));

// Reads the listed fields in the ordinary way, then the two records that come as texts. Broken
// JSON in "basis", for example, leaves params.basis empty while the bucket, the space and the
// points are kept, so the stroke can still be added.
template <>
struct json::Codec<AddReadingStrokeParams> {
  static void read(Node node, AddReadingStrokeParams& params) {
    // A key that is missing gives an absent text, which readIfSound passes on as an absent record.
    const auto textAt = [&](std::string_view key) {
      const std::optional<Node> value = node.find(key);
      return value ? json::read<std::optional<Text>>(*value) : std::nullopt;
    };
    // Named directly, since this specialization stands in for the general codec of the type. It
    // runs first, so a failure in the stroke itself ends the read before the extras are looked at.
    FieldCodec<AddReadingStrokeParams>::read(node, params);
    params.identity = readIfSound<BlockInkIdentity>(textAt("identity"));
    params.basis = readIfSound<InkNeutralBasis>(textAt("basis"));
  }
};

template <>
inline constexpr auto json::fields<RemoveStrokeParams> =
    json::record(json::field("strokeId", &RemoveStrokeParams::strokeId));

template <>
inline constexpr auto json::fields<SetZoteroKeysParams> = json::record(json::field("keys", &SetZoteroKeysParams::keys));

// Neither tool nor colour is listed: a rewrite names a stroke by its id and can bring only a new
// width and new points.
template <>
inline constexpr auto json::fields<RewriteReadingBucketParams::Stroke> = json::record(  //
    json::field("id", &RewriteReadingBucketParams::Stroke::id),                         //
    json::field("width", &RewriteReadingBucketParams::Stroke::width),                   //
    json::field("points", &RewriteReadingBucketParams::Stroke::points));

template <>
inline constexpr auto json::fields<RewriteReadingBucketParams> = json::record(  //
    json::field("bucket", &RewriteReadingBucketParams::bucket),                 //
    json::field("space", &RewriteReadingBucketParams::space),                   //
    json::field("anchorWidth", &RewriteReadingBucketParams::anchorWidth),       //
    json::field("strokes", &RewriteReadingBucketParams::strokes));

// The id is what lets NoteInk::setStrokes tell a replaced stroke from a new one; without it the
// stroke gets a fresh id.
template <>
inline constexpr auto json::fields<SetNoteStrokesParams::Stroke> =
    std::tuple_cat(json::fields<DrawnStroke>, json::record(json::field("id", &SetNoteStrokesParams::Stroke::id)));

// Only the note has no default. A call with note "n1" and erased ["s1"] is a pure erase: no
// strokes are added, no other note is absorbed, and s1 gets a tombstone and leaves the note.
template <>
inline constexpr auto json::fields<SetNoteStrokesParams> = json::record(  //
    json::field("note", &SetNoteStrokesParams::note),                     //
    json::field("strokes", &SetNoteStrokesParams::strokes).orDefault(),   //
    json::field("erased", &SetNoteStrokesParams::erased).orDefault(),     //
    json::field("from", &SetNoteStrokesParams::from).orDefault());

// Serves both NoteInk::retire, which leaves tombstones, and NoteInk::leaveOut, which does not; the
// block itself does not say which is meant.
template <>
inline constexpr auto json::fields<NoteKeysParams> = json::record(json::field("notes", &NoteKeysParams::notes));

// The device id is the key under which ReadingStates holds the state, so each device replaces only
// its own.
struct SetReadingStateParams {
  Text deviceId;
  InkNeutralReadingState state;
};

template <>
inline constexpr auto json::fields<SetReadingStateParams> = json::record(  //
    json::field("deviceId", &SetReadingStateParams::deviceId),             //
    json::field("state", &SetReadingStateParams::state));

// Kept apart from the stored states, so that a device can see its latest progress counted without
// writing the document first.
struct FoldReadingStateParams {
  std::optional<InkNeutralReadingState> local;  // the calling device's, not saved yet
};

template <>
inline constexpr auto json::fields<FoldReadingStateParams> =
    json::record(json::field("local", &FoldReadingStateParams::local));

// Optional because InkNeutralReadingState::fold has no answer when there are no states at all.
struct FoldedReadingState {
  std::optional<InkNeutralReadingState> state;
};

template <>
inline constexpr auto json::fields<FoldedReadingState> = json::record(json::field("state", &FoldedReadingState::state));

// The defaults are the answer: a value made without arguments reports the constants of
// InkNeutralDocument, so the host need not keep numbers of its own. NoteInk::leaveOut picks among
// the same constants when it lowers a schema.
struct InkSchemaNumbers {
  int64_t currentSchema = InkNeutralDocument::currentSchema;
  int64_t schemaWithCard = InkNeutralDocument::schemaWithCard;
  int64_t schemaWithNoteInk = InkNeutralDocument::schemaWithNoteInk;
  int64_t schemaWithoutCard = InkNeutralDocument::schemaWithoutCard;
};

template <>
inline constexpr auto json::fields<InkSchemaNumbers> = json::record(         //
    json::field("currentSchema", &InkSchemaNumbers::currentSchema),          //
    json::field("schemaWithCard", &InkSchemaNumbers::schemaWithCard),        //
    json::field("schemaWithNoteInk", &InkSchemaNumbers::schemaWithNoteInk),  //
    json::field("schemaWithoutCard", &InkSchemaNumbers::schemaWithoutCard));

}  // namespace quirela
