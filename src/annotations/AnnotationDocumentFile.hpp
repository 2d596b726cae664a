// Everything the user has marked on one PDF, as the host stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "annotations/AnnotationHistoryEntry.hpp"
#include "annotations/TextAnnotation.hpp"
#include "platform/Buffer.hpp"

namespace quirela {

// A document's records, in the order of the text. A long list takes a block of its own, which goes back to the system
// as soon as it is let go, so that a call can give up the records before it writes the rest of its result.
using AnnotationRecords = std::vector<TextAnnotation, BufferAllocator<TextAnnotation>>;

// Ids may repeat among the records. An id then means the first record that bears it.
struct AnnotationDocumentFile {
  int64_t schemaVersion = 1;
  Text fileId;
  Timestamp updatedAt;
  AnnotationRecords annotations;                    // deleted records stay, as tombstones
  ChangeLog changeLog;                              // never trimmed
  std::vector<Text> suppressedRemoteAnnotationIDs;  // deleted on this side: a pull must not bring them back
  std::vector<Text> supersededEmbeddedMarks;        // marks in the PDF file itself that the records replace

  // Null when there is none. For many look-ups, use an AnnotationIndex.
  TextAnnotation* find(TextView id);
  // Fails when there is none.
  TextAnnotation& at(TextView id);

  // Appends the id, if there is one and it is not listed yet.
  void suppressRemoteId(const std::optional<Text>& remoteId);
};

// Finds records by id. Valid while no record is added, removed, replaced or renamed.
class AnnotationIndex {
 public:
  explicit AnnotationIndex(AnnotationRecords& annotations);

  // Null when there is none.
  TextAnnotation* find(TextView id) const;
  // Also null when that record is deleted.
  TextAnnotation* findLive(TextView id) const;

 private:
  std::unordered_map<TextView, TextAnnotation*> byId_;
};

template <>
inline constexpr auto json::fields<AnnotationDocumentFile> = json::record(             //
    json::field("schemaVersion", &AnnotationDocumentFile::schemaVersion).orDefault(),  //
    json::field("fileId", &AnnotationDocumentFile::fileId),                            //
    json::field("updatedAt", &AnnotationDocumentFile::updatedAt),                      //
    json::field("annotations", &AnnotationDocumentFile::annotations),                  //
    json::field("changeLog", &AnnotationDocumentFile::changeLog).orDefault(),          //
    json::field("suppressedRemoteAnnotationIDs", &AnnotationDocumentFile::suppressedRemoteAnnotationIDs)
        .orDefault(),  //
    json::field("supersededEmbeddedMarks", &AnnotationDocumentFile::supersededEmbeddedMarks).omittedIfEmpty());

}  // namespace quirela
