/*
 * Turns listings into ZoteroAnnotation values and request bodies into JSON. The json::fields
 * tables say which members are read and written, and how a missing or bad one is treated. The
 * position alone has a codec of its own, because it travels as JSON text inside a string: reading
 * unwraps it, and writing goes through wireString. decodeListing reads each element into a wrapper
 * and then fills the gaps in its data from that wrapper. The specialisations have to stand before
 * the functions that use them.
 */
#include "interchange/ZoteroWire.hpp"

#include <cmath>
#include <tuple>
#include <utility>

#include "platform/json/Json.hpp"

namespace quirela {
namespace {

// One element of a listing. Its key and version stand in for those that its data lacks.
struct ZoteroAnnotationResponse {
  // decodeListing takes this struct apart by position, so the order of the three members matters.
  Text key;
  int64_t version = 0;
  ZoteroAnnotation data;
};

// JSON has no way to write NaN or an infinity, so either becomes 0.
double finiteOrZero(double number) { return std::isfinite(number) ? number : 0; }

// Without a value the member is left out altogether, not written as null.
void writeNumber(json::Writer& writer, std::string_view key, std::optional<double> number) {
  if (number) json::writeMember(writer, key, finiteOrZero(*number));
}

// The nesting is kept as it is: two strokes give an array of two arrays, and an empty list gives
// an empty array.
void writeNumbers(json::Writer& writer, std::string_view key, const NumberLists& lists) {
  writer.key(key);
  writer.beginArray();
  for (const auto& list : lists) {
    writer.beginArray();
    for (const double number : list) writer.real(finiteOrZero(number));
    writer.endArray();
  }
  writer.endArray();
}

// By hand, since the order of the members is fixed and is not that of their keys.
std::string wireString(const ZoteroAnnotationPosition& position) {
  json::Writer writer;
  writer.beginObject();
  json::writeMember(writer, "pageIndex", position.pageIndex);
  // Ink has no rectangles, so an empty list is left out. Paths are judged by their presence
  // instead: a present but empty list is still written.
  if (!position.rects.empty()) writeNumbers(writer, "rects", position.rects);
  if (position.paths) writeNumbers(writer, "paths", *position.paths);
  writeNumber(writer, "width", position.width);
  writeNumber(writer, "fontSize", position.fontSize);
  writeNumber(writer, "rotation", position.rotation);
  writer.endObject();
  return std::move(writer).take();
}

}  // namespace

// Used for reading only, as writing goes through wireString; a new member has to be added in both
// places. Ink positions come without rects, hence the default there.
template <>
inline constexpr auto json::fields<ZoteroAnnotationPosition> = json::record(     //
    json::field("pageIndex", &ZoteroAnnotationPosition::pageIndex).orDefault(),  //
    json::field("rects", &ZoteroAnnotationPosition::rects).orDefault(),          //
    json::field("paths", &ZoteroAnnotationPosition::paths),                      //
    json::field("width", &ZoteroAnnotationPosition::width),                      //
    json::field("fontSize", &ZoteroAnnotationPosition::fontSize),                //
    json::field("rotation", &ZoteroAnnotationPosition::rotation));

// Zotero keeps a position as JSON text inside a string. The object itself is read too.
template <>
struct json::Codec<ZoteroAnnotationPosition> {
  static void read(Node node, ZoteroAnnotationPosition& position) {
    using Fields = FieldCodec<ZoteroAnnotationPosition>;
    // Calling the field codec directly, and not this codec again, means that a string is unwrapped
    // only once: text that itself holds a JSON string is not opened further.
    if (node.kind() != Kind::string) return Fields::read(node, position);
    // The temporary Document lives until the end of this statement, which covers the whole read.
    // Text that does not parse fails here, and droppedIfBad on annotationPosition confines that to
    // the one item.
    Fields::read(Document(node.string().bytes()).root(), position);
  }

  static void write(Writer& writer, const ZoteroAnnotationPosition& position) { writer.string(wireString(position)); }
};

// A dropped type stays `unknown` and a dropped position stays absent; remoteRecords and inkItems
// pass over such items. The key and version may be missing because the wrapper can supply them.
template <>
inline constexpr auto json::fields<ZoteroAnnotation> = json::record(                          //
    json::field("key", &ZoteroAnnotation::key).orDefault(),                                   //
    json::field("version", &ZoteroAnnotation::version).orDefault(),                           //
    json::field("annotationType", &ZoteroAnnotation::annotationType).droppedIfBad(),          //
    json::field("annotationText", &ZoteroAnnotation::annotationText),                         //
    json::field("annotationComment", &ZoteroAnnotation::annotationComment),                   //
    json::field("annotationColor", &ZoteroAnnotation::annotationColor),                       //
    json::field("annotationPageLabel", &ZoteroAnnotation::annotationPageLabel),               //
    json::field("annotationPosition", &ZoteroAnnotation::annotationPosition).droppedIfBad(),  //
    json::field("parentItem", &ZoteroAnnotation::parentItem).orDefault(),                     //
    json::field("dateAdded", &ZoteroAnnotation::dateAdded),                                   //
    json::field("dateModified", &ZoteroAnnotation::dateModified),                             //
    json::field("md5", &ZoteroAnnotation::md5));

template <>
inline constexpr auto json::fields<ZoteroAnnotationResponse> = json::record(  //
    json::field("key", &ZoteroAnnotationResponse::key).orDefault(),           //
    json::field("version", &ZoteroAnnotationResponse::version).orDefault(),   //
    json::field("data", &ZoteroAnnotationResponse::data));

// The position is not optional, so every patch carries one in full, whatever else it leaves out.
template <>
inline constexpr auto json::fields<ZoteroAnnotationPatch> = json::record(             //
    json::field("annotationText", &ZoteroAnnotationPatch::annotationText),            //
    json::field("annotationComment", &ZoteroAnnotationPatch::annotationComment),      //
    json::field("annotationColor", &ZoteroAnnotationPatch::annotationColor),          //
    json::field("annotationPageLabel", &ZoteroAnnotationPatch::annotationPageLabel),  //
    json::field("annotationPosition", &ZoteroAnnotationPatch::annotationPosition));

// The patch's members and these three form one flat object. createBody and inkWrite leave itemType
// at its initial "annotation".
template <>
inline constexpr auto json::fields<ZoteroAnnotationWrite> = std::tuple_cat(
    json::fields<ZoteroAnnotationPatch>, json::record(                                                               //
                                             json::field("parentItem", &ZoteroAnnotationWrite::parentItem),          //
                                             json::field("annotationType", &ZoteroAnnotationWrite::annotationType),  //
                                             json::field("itemType", &ZoteroAnnotationWrite::itemType)));

std::vector<ZoteroAnnotation> ZoteroJSON::decodeListing(std::string_view bytes) {
  std::vector<ZoteroAnnotation> items;
  for (auto& [key, version, item] : json::read<std::vector<ZoteroAnnotationResponse>>(bytes)) {
    // The data's own key and version win. With version 7 on the wrapper and none in the data, the
    // item gets 7.
    if (item.key.empty()) item.key = std::move(key);
    // Zero is also what a missing version is read as, so the two are treated alike.
    if (item.version == 0) item.version = version;
    items.push_back(std::move(item));
  }
  return items;
}

// The overload follows the static type: a create body passed as a ZoteroAnnotationPatch would be
// written without its parent and types.
std::string ZoteroJSON::encode(const ZoteroAnnotationWrite& body) { return json::write(body); }
std::string ZoteroJSON::encode(const ZoteroAnnotationPatch& body) { return json::write(body); }

}  // namespace quirela
