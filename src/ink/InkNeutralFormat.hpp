// The ink of one PDF, in a form that no device owns.
//
// Writers keep pages, buckets and notes in ascending order and stroke ids unique. The reader checks none of that: a
// document that breaks it is still someone's handwriting, and every operation must cope with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ink/BlockInkIdentity.hpp"
#include "ink/InkNeutralBasis.hpp"
#include "ink/InkNeutralPaperCard.hpp"
#include "ink/InkNeutralReadingState.hpp"
#include "ink/InkNeutralStroke.hpp"
#include "platform/Time.hpp"
#include "platform/json/Fields.hpp"
#include "platform/json/Item.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

namespace json {
class Item;
class Node;
class Writer;
}  // namespace json

struct InkNeutralPage {
  int64_t pageIndex = 0;  // counted from 0
  std::vector<InkNeutralStroke> strokes;

  bool operator==(const InkNeutralPage&) const = default;
};

// The reading-mode ink that is anchored to one block.
struct InkNeutralBucket {
  int64_t bucket = 0;
  std::optional<BlockInkIdentity> identity;
  std::optional<Text> space;          // the layout in which the coordinates count
  std::optional<double> anchorWidth;  // of the block when the strokes were written
  std::optional<InkNeutralBasis> basis;
  std::vector<InkNeutralStroke> strokes;

  // The anchor width only grows, and from zero.
  void widenAnchor(double width);

  bool operator==(const InkNeutralBucket&) const = default;
};

struct InkNeutralNoteInk {
  Text note;
  std::vector<InkNeutralStroke> strokes;

  bool operator==(const InkNeutralNoteInk&) const = default;
};

// The ids of removed strokes, with the time of their removal. None is ever dropped: a device that was away for years
// would bring its stroke back.
using Tombstones = std::map<Text, Timestamp, std::less<>>;

// Keeps the later time if the id has a tombstone already.
void addTombstone(Tombstones& tombstones, const Text& strokeId, Timestamp removedAt);

struct InkNeutralDocument {
  // A document carries the lowest number that covers what it holds, so older builds know what they would drop.
  static constexpr int64_t schemaWithoutCard = 2;
  static constexpr int64_t schemaWithCard = 3;
  static constexpr int64_t schemaWithNoteInk = 4;
  static constexpr int64_t currentSchema = schemaWithNoteInk;

  int64_t schema = schemaWithoutCard;
  Text fileId;
  std::optional<Text> documentId;
  std::optional<Text> contentSha1;
  Timestamp updatedAt;
  std::vector<InkNeutralPage> pdf;
  std::vector<InkNeutralBucket> reading;
  Tombstones tombstones;
  std::optional<ReadingStates> readingState;
  std::optional<InkNeutralPaperCard> paperCard;         // assign through setPaperCard
  std::optional<std::vector<InkNeutralNoteInk>> notes;  // assign through setNotes

  static InkNeutralDocument decode(std::string_view json);
  // For a call that writes what it read: a stroke spelt as the writer spells it keeps a view of its text in `kept`, the
  // reading's copy, so that it is written by copying the text if it is left as it was. `kept` must outlive the
  // document.
  static InkNeutralDocument decodeKeepingSpelling(std::string_view json, json::KeptText& kept);
  std::string encode() const;

  // These raise the schema number to cover what they store, and leave `updatedAt` alone.
  void setPaperCard(std::optional<InkNeutralPaperCard> card);
  // No notes are stored as an absent list.
  void setNotes(std::vector<InkNeutralNoteInk> list);
  // Replaces the device's state, and forgets the devices that have not been heard of for half a year.
  void setReadingState(InkNeutralReadingState entry, const Text& deviceId, Timestamp now);

  bool operator==(const InkNeutralDocument&) const = default;
};

// The last word on a tie between two versions, the same on every device: whose JSON comes first in byte order.
bool isWrittenBefore(const InkNeutralStroke& a, const InkNeutralStroke& b);
bool isWrittenBefore(const InkNeutralBasis& a, const InkNeutralBasis& b);
bool isWrittenBefore(const InkNeutralPaperCard& a, const InkNeutralPaperCard& b);

// Compiled once, beside the field tables of the document and its lists.
template <>
struct json::Codec<InkNeutralDocument> {
  static void read(Node node, InkNeutralDocument& document);
  static void read(const Item& item, InkNeutralDocument& document);
  static void write(Writer& writer, const InkNeutralDocument& document);
};

// A note whose key or list of strokes cannot be read, or a stroke of a note that cannot be read, is left out, and the
// rest of the list is kept; a list of which nothing is left reads as absent.
template <>
struct json::Codec<std::optional<std::vector<InkNeutralNoteInk>>> {
  static void read(Node node, std::optional<std::vector<InkNeutralNoteInk>>& notes);
  static void read(const Item& item, std::optional<std::vector<InkNeutralNoteInk>>& notes);
  static void write(Writer& writer, const std::optional<std::vector<InkNeutralNoteInk>>& notes);
};

}  // namespace quirela
