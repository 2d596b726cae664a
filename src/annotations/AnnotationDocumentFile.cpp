/*
 * Finds records by id, either by a scan or through a map built once for many look-ups, and adds
 * remote ids to the suppressed list without repeating them.
 */
#include "annotations/AnnotationDocumentFile.hpp"

#include <algorithm>

#include "platform/Failure.hpp"
#include "platform/Lookup.hpp"

namespace quirela {

TextAnnotation* AnnotationDocumentFile::find(TextView id) {
  for (TextAnnotation& annotation : annotations) {
    if (annotation.id == id) return &annotation;
  }
  return nullptr;
}

TextAnnotation& AnnotationDocumentFile::at(TextView id) {
  TextAnnotation* annotation = find(id);
  require(annotation != nullptr, "no such annotation");
  return *annotation;
}

void AnnotationDocumentFile::suppressRemoteId(const std::optional<Text>& remoteId) {
  auto& ids = suppressedRemoteAnnotationIDs;
  if (remoteId && std::find(ids.begin(), ids.end(), *remoteId) == ids.end()) ids.push_back(*remoteId);
}

AnnotationIndex::AnnotationIndex(AnnotationRecords& annotations) {
  byId_.reserve(annotations.size());
  // `try_emplace` keeps the first record of a repeated id, which matches the scan in `find`.
  for (TextAnnotation& annotation : annotations) byId_.try_emplace(annotation.id, &annotation);
}

TextAnnotation* AnnotationIndex::find(TextView id) const { return lookUp(byId_, id).value_or(nullptr); }

// If the first record with this id is deleted, the result is null even when a later live record
// bears the same id.
TextAnnotation* AnnotationIndex::findLive(TextView id) const {
  TextAnnotation* annotation = find(id);
  return annotation != nullptr && annotation->isLive() ? annotation : nullptr;
}

}  // namespace quirela
