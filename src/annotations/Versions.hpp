// The edits that bring in another version of a record: from the change log, from the remote side, or from a snapshot
// of the document. A refused edit throws a Failure.
#pragma once

#include <optional>
#include <span>

#include "annotations/DocumentEdit.hpp"
#include "annotations/Edits.hpp"
#include "annotations/WireRemoteAnnotation.hpp"

namespace quirela {

struct RestoreParams : ActorParams {
  Text entryId;
  std::optional<Text> actorProfileId;
};

struct ResolveParams : TargetParams {
  Text choice;  // anything but "keepLocal" takes the remote side
};

struct RevertParams : ActorParams {
  AnnotationHistoryAction action = AnnotationHistoryAction::undid;
  // The reader's own profile at the service, which tells the reader's marks from other readers' where items name who
  // made them; not logged.
  std::optional<Text> actorProfileId;
};

namespace AnnotationEdits {

void restore(AnnotationDocumentFile& document, const RestoreParams& params, const Occasion& occasion);
void resolve(AnnotationDocumentFile& document, const ResolveParams& params,
             std::span<const WireRemoteAnnotation> remoteRecords, const Occasion& occasion);
void revert(AnnotationDocumentFile& document, AnnotationDocumentFile snapshot, const RevertParams& params,
            const Occasion& occasion);

}  // namespace AnnotationEdits

}  // namespace quirela
