// The host does the networking. These tell it what to send, and record what came of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "annotations/AnnotationDocumentFile.hpp"
#include "annotations/WireRemoteAnnotation.hpp"

namespace quirela {

struct PlannedDelete {
  Text localId;
  std::vector<Text> remoteIds;
  bool confirmedAbsent = false;  // the remote side has nothing to delete
  // Of a second item of a mark that lives on in another, which no one deleted: the item's version as the merge that
  // took it for deletion saw it. Written since, by a device that holds it as a mark, it holds an edit of its own, and
  // is to stay.
  std::optional<int64_t> version;
};

struct PendingPush {
  Text localId;
  AnnotationPendingOp op = AnnotationPendingOp::create;
  // The same id: hosts know it under either name.
  std::optional<Text> mendeleyId;
  std::optional<Text> remoteKey;
  // Names the record as it stands now, for the host to hand back with the outcome: a record whose revision has changed
  // since was edited while its push was on the way.
  Text revision;
  // The remote item's version that the record last took in, for an update to require: where the item has changed
  // since, a merge must come first, or another device's change is overwritten unseen.
  std::optional<int64_t> version;
};

struct ApplyOp {
  enum class Kind : uint8_t { markSynced, adoptRemoteID, markDeletePushed, suppressRemoteID };

  Kind op = Kind::markSynced;
  std::optional<Text> localId;
  std::optional<Text> remoteId;
  std::optional<Text> lastModified;  // the remote side's stamp on what was pushed
  std::optional<int64_t> version;    // and its version of the item, where it numbers them
  std::optional<Text> revision;      // the pushed record's, from the push list
};

namespace SyncPlans {

std::vector<PlannedDelete> deletes(const AnnotationDocumentFile& document,
                                   std::span<const WireRemoteAnnotation> remotes);
std::vector<PendingPush> pushes(const AnnotationDocumentFile& document);
Text revisionOf(const TextAnnotation& annotation);

// The record that a push of the id went out for, as the push list gave it, or the reply to it names it: that matters
// only where ids repeat, in a document that the library did not write. Fails without a record of the id.
TextAnnotation& pushOf(AnnotationDocumentFile& document, TextView id, const std::optional<Text>& revision,
                       const std::optional<Text>& remoteId = std::nullopt);

// Logs nothing. Fails without the record or the remote id that the operation needs.
void apply(AnnotationDocumentFile& document, const ApplyOp& operation, Timestamp now);

}  // namespace SyncPlans

}  // namespace quirela
