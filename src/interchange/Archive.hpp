// The export archive: the work on one PDF in a single document, to be sent to someone or kept as a backup.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "annotations/AnnotationDocumentFile.hpp"
#include "ink/InkNeutralFormat.hpp"

namespace quirela {

// What the host says about the PDF. An archive carries it, and applying one ignores it.
struct ArchiveMakeParams {
  Text title;
  std::optional<Text> zoteroItemKey;
  std::optional<Text> zoteroFilehash;
  std::optional<Text> contentSha1;
};

struct ArchiveApplyParams {
  bool bindToZotero = false;  // whether the annotations are to be created remotely
};

struct ArchivePayload : ArchiveMakeParams {
  // Part of the format, but the library neither fills nor uses it.
  struct InkPageArchive {
    int64_t pageIndex = 0;
    Text drawingBase64;
  };

  static constexpr int64_t firstSchemaVersion = 1;

  int64_t schemaVersion = firstSchemaVersion;
  Timestamp exportedAt;
  Text fileId;
  AnnotationRecords annotations;
  std::vector<InkPageArchive> inkPages;
  std::vector<Text> suppressedRemoteAnnotationIDs;
  ChangeLog changeLog;
  std::optional<InkNeutralDocument> neutralInk;
};

namespace Archive {

ArchivePayload make(AnnotationDocumentFile document, const ArchiveMakeParams& params,
                    std::optional<InkNeutralDocument> ink, Timestamp now);

// A document of the archive's annotations, cut loose from the remote service that they were tied to.
AnnotationDocumentFile apply(ArchivePayload archive, Text fileId, const ArchiveApplyParams& params, Timestamp now);

}  // namespace Archive

}  // namespace quirela
