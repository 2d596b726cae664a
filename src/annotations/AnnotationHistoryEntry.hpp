// One line of the change log: what happened to which record, who did it and when, and what the record was before.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "annotations/TextAnnotation.hpp"
#include "platform/Buffer.hpp"

namespace quirela {

enum class AnnotationHistoryAction : uint8_t {
  created,
  updated,
  deleted,
  restored,
  undid,
  redid,
  syncedFromRemote,
  conflictKeptLocal,
  conflictKeptRemote,
};

struct AnnotationHistoryEntry {
  Text id;
  Timestamp at;
  AnnotationHistoryAction action = AnnotationHistoryAction::created;
  Text annotationId;
  std::optional<AnnotationKind> kind;
  std::optional<int64_t> page;
  std::optional<Text> summary;
  std::optional<Text> actorProfileId;
  Text actorDisplayName;
  std::optional<TextAnnotation> before;
  // Of a restore in place, which keeps no `before`: the colour of the version that it replaced, which nothing else in
  // the log tells where the change that made that version left the words as they were.
  std::optional<TextAnnotation::RGBColor> replacedColor;

  // `annotation` is the record that the entry describes, normally as the change left it.
  static AnnotationHistoryEntry make(AnnotationHistoryAction action, const TextAnnotation& annotation,
                                     std::optional<Text> actorProfileId, Text actorDisplayName,
                                     std::optional<TextAnnotation> before, const Occasion& occasion);

  // The opening of the text, or of the comment where the text is blank; absent when both are.
  static std::optional<Text> summaryOf(const std::optional<Text>& text, const std::optional<Text>& comment);

  bool isRestorable() const;

  bool operator==(const AnnotationHistoryEntry&) const = default;
};

// Newest first. A document's log holds an entry for every change ever made, each with its record as it was.
using ChangeLog = std::vector<AnnotationHistoryEntry, BufferAllocator<AnnotationHistoryEntry>>;

template <>
inline constexpr auto json::names<AnnotationHistoryAction> = json::enumeration<AnnotationHistoryAction>({
    {AnnotationHistoryAction::created, "created"},
    {AnnotationHistoryAction::updated, "updated"},
    {AnnotationHistoryAction::deleted, "deleted"},
    {AnnotationHistoryAction::restored, "restored"},
    {AnnotationHistoryAction::undid, "undid"},
    {AnnotationHistoryAction::redid, "redid"},
    {AnnotationHistoryAction::syncedFromRemote, "syncedFromRemote"},
    {AnnotationHistoryAction::conflictKeptLocal, "conflictKeptLocal"},
    {AnnotationHistoryAction::conflictKeptRemote, "conflictKeptRemote"},
});

template <>
inline constexpr auto json::fields<AnnotationHistoryEntry> = json::record(       //
    json::field("id", &AnnotationHistoryEntry::id),                              //
    json::field("at", &AnnotationHistoryEntry::at),                              //
    json::field("action", &AnnotationHistoryEntry::action),                      //
    json::field("annotationId", &AnnotationHistoryEntry::annotationId),          //
    json::field("kind", &AnnotationHistoryEntry::kind),                          //
    json::field("page", &AnnotationHistoryEntry::page),                          //
    json::field("summary", &AnnotationHistoryEntry::summary),                    //
    json::field("actorProfileId", &AnnotationHistoryEntry::actorProfileId),      //
    json::field("actorDisplayName", &AnnotationHistoryEntry::actorDisplayName),  //
    json::field("before", &AnnotationHistoryEntry::before),                      //
    json::field("replacedColor", &AnnotationHistoryEntry::replacedColor));

}  // namespace quirela
