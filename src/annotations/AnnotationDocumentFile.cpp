#include "annotations/AnnotationDocumentFile.hpp"

#include <algorithm>

namespace quirela {

TextAnnotation* AnnotationDocumentFile::find(TextView id) {
  for (TextAnnotation& annotation : annotations) {
    if (annotation.id == id) return &annotation;
  }
  return nullptr;
}

void AnnotationDocumentFile::suppressRemoteId(const std::optional<Text>& remoteId) {
  auto& ids = suppressedRemoteAnnotationIDs;
  if (remoteId && std::find(ids.begin(), ids.end(), *remoteId) == ids.end()) ids.push_back(*remoteId);
}

AnnotationIndex::AnnotationIndex(std::vector<TextAnnotation>& annotations) {
  byId_.reserve(annotations.size());
  for (TextAnnotation& annotation : annotations) byId_.try_emplace(annotation.id, &annotation);
}

TextAnnotation* AnnotationIndex::find(TextView id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

TextAnnotation* AnnotationIndex::findLive(TextView id) const {
  TextAnnotation* annotation = find(id);
  return annotation != nullptr && annotation->isLive() ? annotation : nullptr;
}

}  // namespace quirela
