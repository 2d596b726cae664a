#include "annotations/AnnotationWire.hpp"

#include "platform/json/Json.hpp"

namespace quirela {

void json::Codec<TextAnnotation>::read(Node node, TextAnnotation& annotation) {
  constexpr Timestamp notADate{INT64_MIN};
  annotation.createdAt = notADate;
  FieldCodec<TextAnnotation>::read(node, annotation);
  if (annotation.createdAt == notADate) annotation.createdAt = annotation.lastModified;
}

void json::Codec<TextAnnotation>::write(Writer& writer, const TextAnnotation& annotation) {
  FieldCodec<TextAnnotation>::write(writer, annotation);
}

AnnotationDocumentFile AnnotationWire::decode(std::string_view bytes) {
  return json::read<AnnotationDocumentFile>(bytes, options);
}

std::string AnnotationWire::encode(const AnnotationDocumentFile& document) { return json::write(document, options); }

}  // namespace quirela
