// The JSON form of the ink document. Damage in a basis or the paper card costs only that value, and damage in the note
// list only the note or the stroke that it lies in; damage anywhere else fails the read, so that the host keeps the
// bytes it has.

#include "ink/InkNeutralFormat.hpp"

#include <algorithm>
#include <utility>

#include "platform/json/Json.hpp"

namespace quirela {
namespace {

// Absent when the note's key or its list of strokes cannot be read. A stroke that cannot be read is left out.
std::optional<InkNeutralNoteInk> readableNote(json::Node entry) {
  try {
    InkNeutralNoteInk ink{json::read<Text>(orFail(entry.find("note"), "a note without key")), {}};
    for (const json::Node stroke : orFail(entry.find("strokes"), "a note without strokes").elements()) {
      if (auto readable = json::tryRead<InkNeutralStroke>(stroke)) ink.strokes.push_back(*std::move(readable));
    }
    return ink;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// The same in a text that is being read, where the strokes keep their text as those on pages do.
std::optional<InkNeutralNoteInk> readableNote(const json::Item& entry) {
  std::optional<InkNeutralNoteInk> ink;
  entry.readIfItFits([&](const json::Item& whole) {
    std::optional<Text> note;
    std::optional<std::vector<InkNeutralStroke>> strokes;
    whole.members([&](TextView key, const json::Item& value) {
      if (key.bytes() == "note" && !note) {
        note = json::read<Text>(value);
        return true;
      }
      if (key.bytes() != "strokes" || strokes) return false;
      auto& list = strokes.emplace();
      value.elements([&](const json::Item& stroke) {
        if (auto readable = json::tryRead<InkNeutralStroke>(stroke)) list.push_back(*std::move(readable));
      });
      return true;
    });
    ink = InkNeutralNoteInk{orFail(std::move(note), "a note without key"),
                            orFail(std::move(strokes), "a note without strokes")};
  });
  return ink;
}

template <class Source>
void readNotes(const Source& source, std::optional<std::vector<InkNeutralNoteInk>>& notes) {
  notes.reset();
  if (source.isNull()) return;
  std::vector<InkNeutralNoteInk> readable;
  bool isEmpty = true;
  auto take = [&](const auto& entry) {
    isEmpty = false;
    if (auto ink = readableNote(entry)) readable.push_back(*std::move(ink));
  };
  if constexpr (std::is_same_v<Source, json::Node>) {
    for (const json::Node entry : source.elements()) take(entry);
  } else {
    source.elements(take);
  }
  if (isEmpty || !readable.empty()) notes = std::move(readable);
}

}  // namespace

template <>
inline constexpr auto json::fields<InkNeutralPage> = json::record(  //
    json::field("pageIndex", &InkNeutralPage::pageIndex),           //
    json::field("strokes", &InkNeutralPage::strokes));

template <>
inline constexpr auto json::fields<InkNeutralBucket> = json::record(  //
    json::field("bucket", &InkNeutralBucket::bucket),                 //
    json::field("identity", &InkNeutralBucket::identity),             //
    json::field("space", &InkNeutralBucket::space),                   //
    json::field("anchorWidth", &InkNeutralBucket::anchorWidth),       //
    json::field("basis", &InkNeutralBucket::basis).droppedIfBad(),    //
    json::field("strokes", &InkNeutralBucket::strokes));

template <>
inline constexpr auto json::fields<InkNeutralNoteInk> = json::record(  //
    json::field("note", &InkNeutralNoteInk::note),                     //
    json::field("strokes", &InkNeutralNoteInk::strokes));

template <>
inline constexpr auto json::fields<InkNeutralDocument> = json::record(        //
    json::field("schema", &InkNeutralDocument::schema),                       //
    json::field("fileId", &InkNeutralDocument::fileId),                       //
    json::field("documentId", &InkNeutralDocument::documentId),               //
    json::field("contentSha1", &InkNeutralDocument::contentSha1),             //
    json::field("updatedAt", &InkNeutralDocument::updatedAt),                 //
    json::field("pdf", &InkNeutralDocument::pdf),                             //
    json::field("reading", &InkNeutralDocument::reading),                     //
    json::field("tombstones", &InkNeutralDocument::tombstones),               //
    json::field("readingState", &InkNeutralDocument::readingState),           //
    json::field("paperCard", &InkNeutralDocument::paperCard).droppedIfBad(),  //
    json::field("notes", &InkNeutralDocument::notes).droppedIfBad());

void json::Codec<std::optional<std::vector<InkNeutralNoteInk>>>::read(
    Node node, std::optional<std::vector<InkNeutralNoteInk>>& notes) {
  readNotes(node, notes);
}

void json::Codec<std::optional<std::vector<InkNeutralNoteInk>>>::read(
    const Item& item, std::optional<std::vector<InkNeutralNoteInk>>& notes) {
  readNotes(item, notes);
}

void json::Codec<std::optional<std::vector<InkNeutralNoteInk>>>::write(
    Writer& writer, const std::optional<std::vector<InkNeutralNoteInk>>& notes) {
  if (!notes) return writer.null();
  json::write(writer, *notes);
}

void json::Codec<InkNeutralDocument>::read(Node node, InkNeutralDocument& document) {
  FieldCodec<InkNeutralDocument>::read(node, document);
}

void json::Codec<InkNeutralDocument>::read(const Item& item, InkNeutralDocument& document) {
  FieldCodec<InkNeutralDocument>::read(item, document);
}

void json::Codec<InkNeutralDocument>::write(Writer& writer, const InkNeutralDocument& document) {
  FieldCodec<InkNeutralDocument>::write(writer, document);
}

InkNeutralDocument InkNeutralDocument::decode(std::string_view json) { return json::read<InkNeutralDocument>(json); }

InkNeutralDocument InkNeutralDocument::decodeKeepingSpelling(std::string_view json, json::KeptText& kept) {
  return json::readKeepingSpelling<InkNeutralDocument>(json, kept);
}

std::string InkNeutralDocument::encode() const { return json::write(*this); }

bool isWrittenBefore(const InkNeutralStroke& a, const InkNeutralStroke& b) { return json::write(a) < json::write(b); }

bool isWrittenBefore(const InkNeutralBasis& a, const InkNeutralBasis& b) { return json::write(a) < json::write(b); }

bool isWrittenBefore(const InkNeutralPaperCard& a, const InkNeutralPaperCard& b) {
  return json::write(a) < json::write(b);
}

void InkNeutralBucket::widenAnchor(double width) { anchorWidth = std::max(anchorWidth.value_or(0), width); }

void addTombstone(Tombstones& tombstones, const Text& strokeId, Timestamp removedAt) {
  Timestamp& stored = tombstones.try_emplace(strokeId, removedAt).first->second;
  stored = std::max(stored, removedAt);
}

void InkNeutralDocument::setPaperCard(std::optional<InkNeutralPaperCard> card) {
  paperCard = std::move(card);
  if (paperCard) schema = std::max(schema, schemaWithCard);
}

void InkNeutralDocument::setNotes(std::vector<InkNeutralNoteInk> list) {
  if (list.empty()) return notes.reset();
  notes = std::move(list);
  schema = std::max(schema, schemaWithNoteInk);
}

void InkNeutralDocument::setReadingState(InkNeutralReadingState entry, const Text& deviceId, Timestamp now) {
  constexpr int64_t retentionMilliseconds = int64_t{180} * 24 * 60 * 60 * 1000;
  const Timestamp oldestKept{now.milliseconds - retentionMilliseconds};

  if (!readingState) readingState.emplace();
  std::erase_if(*readingState,
                [&](const auto& device) { return device.first != deviceId && device.second.updatedAt < oldestKept; });
  readingState->insert_or_assign(deviceId, std::move(entry));
  schema = std::max(schema, schemaWithoutCard);
}

}  // namespace quirela
