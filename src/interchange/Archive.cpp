/*
 * Turns a document into an archive and an archive back into a document, moving the records across
 * rather than copying them. Both ways leave out deleted annotations. The way back also strips what
 * ties an annotation to its remote record, and takes neither the archive's ink nor its file id.
 */
#include "interchange/Archive.hpp"

#include <utility>

#include "platform/Failure.hpp"
#include "platform/Sorting.hpp"

namespace quirela::Archive {
namespace {

AnnotationRecords withoutDeleted(AnnotationRecords annotations) {
  // A record whose deletion still waits to be pushed goes too, even if it counts as live.
  std::erase_if(annotations, [](const TextAnnotation& annotation) {
    return !annotation.isLive() || annotation.pendingOp == AnnotationPendingOp::delete_;
  });
  return annotations;
}

// Written or erased. A paper card or reading states alone are not worth carrying.
bool holdsHandwriting(const InkNeutralDocument& ink) {
  return !ink.pdf.empty() || !ink.reading.empty() || !ink.tombstones.empty() || (ink.notes && !ink.notes->empty());
}

}  // namespace

ArchivePayload make(AnnotationDocumentFile document, const ArchiveMakeParams& params,
                    std::optional<InkNeutralDocument> ink, Timestamp now) {
  ArchivePayload archive{params};
  archive.exportedAt = now;
  archive.fileId = std::move(document.fileId);
  archive.annotations = withoutDeleted(std::move(document.annotations));
  archive.changeLog = std::move(document.changeLog);
  archive.suppressedRemoteAnnotationIDs = std::move(document.suppressedRemoteAnnotationIDs);
  stableSortBy(archive.suppressedRemoteAnnotationIDs);
  if (ink && holdsHandwriting(*ink)) {
    // A hash given by the host wins over the ink's. It is settled here because the next line moves
    // the ink away.
    if (!archive.contentSha1) archive.contentSha1 = ink->contentSha1;
    archive.neutralInk = std::move(ink);
  }
  return archive;
}

AnnotationDocumentFile apply(ArchivePayload archive, Text fileId, const ArchiveApplyParams& params, Timestamp now) {
  require(archive.schemaVersion >= ArchivePayload::firstSchemaVersion, "no such archive version");
  // Has to run before the loop, which overwrites pendingOp: a record marked for deletion would
  // otherwise come back as one to create or keep.
  auto annotations = withoutDeleted(std::move(archive.annotations));
  for (TextAnnotation& annotation : annotations) {
    annotation.mendeleyId.reset();
    annotation.ackedRemoteModified.reset();
    annotation.ackedRemoteVersion.reset();
    annotation.conflictKind.reset();
    annotation.pendingOp = params.bindToZotero ? AnnotationPendingOp::create : AnnotationPendingOp::none;
  }
  return {.fileId = std::move(fileId),
          .updatedAt = now,
          .annotations = std::move(annotations),
          .changeLog = std::move(archive.changeLog),
          .suppressedRemoteAnnotationIDs = std::move(archive.suppressedRemoteAnnotationIDs)};
}

}  // namespace quirela::Archive
