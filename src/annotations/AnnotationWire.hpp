// The stored form of an annotation document: compact JSON with sorted keys, escaped slashes and dates to the
// millisecond, so that one document always gives the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "annotations/AnnotationDocumentFile.hpp"
#include "platform/json/Options.hpp"
#include "platform/json/Writer.hpp"

namespace quirela::AnnotationWire {

// Also for whatever else holds annotation records and keeps their milliseconds.
constexpr json::Options options{.dates = DateStyle::milliseconds};

AnnotationDocumentFile decode(std::string_view bytes);

// Fails on a real that is not finite.
std::string encode(const AnnotationDocumentFile& document);
// The same text in the writer that made it, for an export to return.
json::Writer written(const AnnotationDocumentFile& document);
// Room for the text of the document, which few are longer than.
size_t ampleBytes(const AnnotationDocumentFile& document);

}  // namespace quirela::AnnotationWire
