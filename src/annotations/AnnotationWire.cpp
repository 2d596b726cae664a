#include "annotations/AnnotationWire.hpp"

#include "platform/json/Json.hpp"

namespace quirela {
namespace {

// A record or an entry as written: few are longer.
constexpr size_t ampleRecordBytes = 1024;

}  // namespace

namespace {

template <class Source>
void readAnnotation(const Source& source, TextAnnotation& annotation) {
  constexpr Timestamp notADate{INT64_MIN};
  annotation.createdAt = notADate;
  json::FieldCodec<TextAnnotation>::read(source, annotation);
  if (annotation.createdAt == notADate) annotation.createdAt = annotation.lastModified;
}

}  // namespace

void json::Codec<TextAnnotation>::read(Node node, TextAnnotation& annotation) { readAnnotation(node, annotation); }
void json::Codec<TextAnnotation>::read(const Item& item, TextAnnotation& annotation) {
  readAnnotation(item, annotation);
}

void json::Codec<TextAnnotation>::write(Writer& writer, const TextAnnotation& annotation) {
  FieldCodec<TextAnnotation>::write(writer, annotation);
}

AnnotationDocumentFile AnnotationWire::decode(std::string_view bytes) {
  auto document = json::read<AnnotationDocumentFile>(bytes, options);
  // Room for one more entry, so that an edit need not move the whole log to a larger block.
  document.changeLog.reserve(document.changeLog.size() + 1);
  return document;
}

size_t AnnotationWire::ampleBytes(const AnnotationDocumentFile& document) {
  return (document.annotations.size() + document.changeLog.size()) * ampleRecordBytes;
}

json::Writer AnnotationWire::written(const AnnotationDocumentFile& document) {
  json::Writer writer(options);
  writer.reserve(ampleBytes(document));
  json::write(writer, document);
  return writer;
}

std::string AnnotationWire::encode(const AnnotationDocumentFile& document) { return written(document).take(); }

}  // namespace quirela
