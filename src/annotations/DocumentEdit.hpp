// The frame of every logged change: records are changed in place, an entry is collected for each, and at the end the
// entries go to the head of the change log in one splice and the document is stamped.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "annotations/AnnotationDocumentFile.hpp"

namespace quirela {

// What the parameters of every logged change have in common.
struct ActorParams {
  // The default holds on every platform: stored change logs have this name for "no one was named".
  Text actorDisplayName = "Android";
};

class DocumentEdit {
 public:
  DocumentEdit(AnnotationDocumentFile& document, const Occasion& occasion) : document_(document), occasion_(occasion) {}

  // Has `change` alter the record, then stamps it, marks it for sync and logs it with its before-image.
  template <class Change>
  void update(TextAnnotation& target, const ActorParams& actor, const Change& change) {
    TextAnnotation before = target;
    change(target);
    target.markEdited(occasion_.now);
    log(AnnotationHistoryAction::updated, target, actor, std::move(before));
  }

  // Room for about as many entries as a change will log, so that a change of many records moves none. With room for
  // the document's log as well, the entries and the log become the new log in this room, which a log that had to grow
  // to take them would otherwise move to a block of its own.
  void reserve(size_t entryCount) { entries_.reserve(entryCount); }

  // An entry logged later stands nearer the head.
  void log(AnnotationHistoryEntry entry) { entries_.push_back(std::move(entry)); }
  void log(AnnotationHistoryAction action, const TextAnnotation& annotation, const ActorParams& actor,
           std::optional<TextAnnotation> before = std::nullopt);
  // The entries logged so far, the first logged first; they join the change log only at the commit.
  const ChangeLog& logged() const { return entries_; }

  void commit();

 private:
  AnnotationDocumentFile& document_;
  Occasion occasion_;
  ChangeLog entries_;
};

}  // namespace quirela
