// Closing a sync conflict. Keeping the local side leaves the record due for a push. Taking the remote side replaces
// it by the remote version or, where there is none to take, buries it with nothing left to send.
#include <utility>

#include "annotations/RemoteSync.hpp"
#include "annotations/Versions.hpp"
#include "platform/Failure.hpp"

namespace quirela::AnnotationEdits {
namespace {

using RemoteRecords = std::span<const WireRemoteAnnotation>;

const WireRemoteAnnotation* remoteVersionOf(const TextAnnotation& annotation, RemoteRecords remoteRecords) {
  for (const WireRemoteAnnotation& remote : remoteRecords) {
    if (remote.id && remote.id == annotation.mendeleyId) return &remote;
  }
  return nullptr;
}

// Unlike in a merge, a remote record without a type is no one's twin. Nor is one that belongs to another record of the
// document: the next push would overwrite a live record's words, and a tombstone's deletion would take this one along.
// One that holds the record's own words, as its push whose reply was lost does, goes before another device's mark.
const WireRemoteAnnotation* remoteTwinOf(const TextAnnotation& annotation, const AnnotationDocumentFile& document,
                                         RemoteRecords remoteRecords) {
  RemoteSync::IdSet taken;
  for (const TextAnnotation& other : document.annotations) {
    if (&other != &annotation && other.mendeleyId) taken.insert(*other.mendeleyId);
  }
  const WireRemoteAnnotation* twin = nullptr;
  for (const WireRemoteAnnotation& remote : remoteRecords) {
    if (!remote.id || !remote.type || !remote.positions || taken.contains(*remote.id)) continue;
    if (RemoteSync::kindNamed(*remote.type) != annotation.kind) continue;
    if (!RemoteSync::roughlyMatches(annotation.positions, *remote.positions)) continue;
    if (RemoteSync::holdsWordsOf(remote, annotation)) return &remote;
    if (!twin) twin = &remote;
  }
  return twin;
}

// The remote version that the local one is now to replace counts as seen, or the next merge raises the conflict again.
void acknowledge(TextAnnotation& annotation, const WireRemoteAnnotation& remote) {
  annotation.ackedRemoteModified = RemoteSync::parsedStamp(remote.lastModified).value_or(Timestamp::distantPast());
  annotation.ackedRemoteVersion = remote.version;
}

void keepLocal(const AnnotationDocumentFile& document, TextAnnotation& annotation, RemoteRecords remoteRecords,
               Timestamp now) {
  if (annotation.conflictKind == AnnotationConflictKind::remoteDeleted) {
    annotation.mendeleyId.reset();
    annotation.ackedRemoteModified.reset();
    annotation.ackedRemoteVersion.reset();
  } else if (annotation.conflictKind == AnnotationConflictKind::duplicate) {
    if (const auto* twin = remoteTwinOf(annotation, document, remoteRecords)) {
      annotation.mendeleyId = twin->id;
      acknowledge(annotation, *twin);
    }
  } else if (const auto* remote = remoteVersionOf(annotation, remoteRecords)) {
    acknowledge(annotation, *remote);
  }
  annotation.pendingOp = annotation.pushOp();
  annotation.conflictKind.reset();
  annotation.lastModified = now;
}

void takeRemote(TextAnnotation& annotation, RemoteRecords remoteRecords, Timestamp now) {
  if (annotation.conflictKind == AnnotationConflictKind::edited) {
    if (const auto* remote = remoteVersionOf(annotation, remoteRecords)) {
      // The whole record is replaced, so its anchor and tags go; the before-image keeps them.
      annotation = RemoteSync::replacedByRemote(annotation, *remote, now);
      return;
    }
  }
  // The remote id is not suppressed: what tells of a remote deletion is only a pull that lacked the record, and a
  // later pull that holds it brings it back. The twin of a duplicate is wanted too.
  annotation.tombstonedAt = now;
  annotation.pendingOp = AnnotationPendingOp::none;
  annotation.conflictKind.reset();
}

}  // namespace

void resolve(AnnotationDocumentFile& document, const ResolveParams& params, RemoteRecords remoteRecords,
             const Occasion& occasion) {
  TextAnnotation& annotation = document.at(params.localId);
  require(annotation.pendingOp == AnnotationPendingOp::conflict && annotation.conflictKind, "no conflict to resolve");

  DocumentEdit edit(document, occasion);
  TextAnnotation before = annotation;
  if (params.choice == "keepLocal") {
    keepLocal(document, annotation, remoteRecords, occasion.now);
    edit.log(AnnotationHistoryAction::conflictKeptLocal, annotation, params, std::move(before));
  } else {
    takeRemote(annotation, remoteRecords, occasion.now);
    edit.log(AnnotationHistoryAction::conflictKeptRemote, annotation, params, std::move(before));
  }
  edit.commit();
}

}  // namespace quirela::AnnotationEdits
