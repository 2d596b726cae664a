/*
 * Turns the results of the PDF analysis into JSON and reads the boxes that hosts send. Plain
 * structs and enumerations are described by tables of keys and names; a type whose JSON holds
 * derived values or has a shape of its own gets a codec. The functions at the end start the work,
 * and the JSON library finds the tables and codecs by type as it descends. So each specialisation
 * has to stand above the first code that uses it.
 */
#include "pdf_content/PDFWire.hpp"

#include <algorithm>

#include "platform/json/Json.hpp"
#include "quirela/pdf.h"

namespace quirela {
namespace {

using PDFEmbeddedStructure::Anchor;
using PDFEmbeddedStructure::Destination;
using PDFEmbeddedStructure::Link;
using PDFEmbeddedStructure::NamedDestination;
using PDFEmbeddedStructure::StructureTree;
using Embedded = PDFEmbeddedStructure::Document;
using Artifact = PageGlyphInventory::Artifact;

constexpr int64_t glyphRunsVersion = 1;

// Objects that hold derived values are written by hand, with their keys in order.
template <class Value>
void writeIfPresent(json::Writer& writer, TextView key, const std::optional<Value>& value) {
  // An absent value leaves its key out altogether, rather than writing null.
  if (value) json::writeMember(writer, key, *value);
}

}  // namespace

// A new kind needs a row here as well. The spellings are macros, so changing one there changes the
// JSON too.
template <>
inline constexpr auto json::names<Artifact::Kind> = json::enumeration<Artifact::Kind>({
    {Artifact::Kind::pagination, QUIRELA_ARTIFACT_PAGINATION},
    {Artifact::Kind::watermark, QUIRELA_ARTIFACT_WATERMARK},
    {Artifact::Kind::layout, QUIRELA_ARTIFACT_LAYOUT},
    {Artifact::Kind::page, QUIRELA_ARTIFACT_PAGE},
    {Artifact::Kind::background, QUIRELA_ARTIFACT_BACKGROUND},
    {Artifact::Kind::other, QUIRELA_ARTIFACT_OTHER},
});

template <>
inline constexpr auto json::names<Anchor::Kind> = json::enumeration<Anchor::Kind>({
    {Anchor::Kind::chapter, "chapter"},
    {Anchor::Kind::section, "section"},
    {Anchor::Kind::subsection, "subsection"},
    {Anchor::Kind::subsubsection, "subsubsection"},
    {Anchor::Kind::paragraph, "paragraph"},
    {Anchor::Kind::subparagraph, "subparagraph"},
    {Anchor::Kind::appendix, "appendix"},
    {Anchor::Kind::figure, "figure"},
    {Anchor::Kind::table, "table"},
    {Anchor::Kind::equation, "equation"},
    {Anchor::Kind::theorem, "theorem"},
    {Anchor::Kind::algorithm, "algorithm"},
    {Anchor::Kind::listing, "listing"},
    {Anchor::Kind::footnote, "footnote"},
    {Anchor::Kind::cite, "cite"},
    {Anchor::Kind::page, "page"},
    {Anchor::Kind::docStart, "docStart"},
});

template <>
inline constexpr auto json::fields<Destination> = json::record(  //
    json::field("page", &Destination::pageIndex),                //
    json::field("top", &Destination::top),                       //
    json::field("left", &Destination::left));

// Keys are independent of member names, as with `roles` for `countsByRole`. Renaming a member is
// harmless; renaming a key changes what hosts read.
template <>
inline constexpr auto json::fields<StructureTree> = json::record(     //
    json::field("roleMap", &StructureTree::roleMap),                  //
    json::field("roles", &StructureTree::countsByRole),               //
    json::field("elements", &StructureTree::elements),                //
    json::field("figuresWithBBox", &StructureTree::figuresWithBBox),  //
    json::field("tablesWithBBox", &StructureTree::tablesWithBBox),    //
    json::field("truncated", &StructureTree::truncated));

// `outlines` is only the flag whether there are any, not the outlines themselves.
template <>
inline constexpr auto json::fields<Embedded> = json::record(  //
    json::field("producer", &Embedded::producer),             //
    json::field("creator", &Embedded::creator),               //
    json::field("marked", &Embedded::isMarked),               //
    json::field("structure", &Embedded::structure),           //
    json::field("outlines", &Embedded::hasOutlines),          //
    json::field("destinations", &Embedded::destinations),     //
    json::field("links", &Embedded::links));

template <>
struct json::Codec<Anchor> {
  static void write(Writer& writer, const Anchor& anchor) {
    writer.beginObject();
    writeIfPresent(writer, "depth", anchor.headingDepth());
    writeMember(writer, "kind", anchor.kind);
    writeMember(writer, "number", anchor.number);
    writer.endObject();
  }
};

template <>
struct json::Codec<NamedDestination> {
  static void write(Writer& writer, const NamedDestination& named) {
    writer.beginObject();
    // The anchor is worked out from the name at each write. A name that yields none still goes out
    // under `name`.
    writeIfPresent(writer, "anchor", Anchor::named(named.name));
    writeMember(writer, "destination", named.destination);
    writeMember(writer, "name", named.name);
    writer.endObject();
  }
};

template <>
struct json::Codec<Link> {
  static void write(Writer& writer, const Link& link) {
    const auto& [origin, size] = link.rect;
    writer.beginObject();
    // The test comes first because dereferencing an empty optional is undefined.
    if (link.destinationName) writeIfPresent(writer, "anchor", Anchor::named(*link.destinationName));
    writeIfPresent(writer, "destination", link.destination);
    writeIfPresent(writer, "name", link.destinationName);
    writeMember(writer, "page", link.pageIndex);
    // Origin and size, unlike the corners that `readBoxes` takes: a link at (72, 700), 100 wide
    // and 12 high, gives 72, 700, 100, 12, where a box would be 72, 700, 172, 712.
    writeMember(writer, "rect", std::vector{origin.x, origin.y, size.width, size.height});
    writeMember(writer, "uri", link.isURI);
    writer.endObject();
  }
};

template <>
struct json::Codec<Artifact> {
  static void write(Writer& writer, const Artifact& artifact) {
    writer.beginObject();
    // The end is exclusive: glyphs 5 to 7 give start 5 and end 8, and an artifact without glyphs
    // has both equal.
    writeMember(writer, "end", artifact.glyphs.upper);
    writeMember(writer, "kind", artifact.kind);
    writeMember(writer, "start", artifact.glyphs.lower);
    // The subtype is a shared pointer, not an optional, so `writeIfPresent` does not accept it.
    if (artifact.subtype) writeMember(writer, "subtype", *artifact.subtype);
    writer.endObject();
  }
};

template <>
struct json::Codec<GlyphRange> {
  // A run is a bare pair with an exclusive end: glyphs 3, 4 and 5 become 3, 6.
  static void write(Writer& writer, const GlyphRange& run) {
    writer.beginArray();
    writer.integer(run.lower);
    writer.integer(run.upper);
    writer.endArray();
  }
};

template <>
struct json::Codec<PageGlyphAddress::Box> {
  static void read(Node node, PageGlyphAddress::Box& box) {
    const auto corners = json::read<std::vector<double>>(node);
    // Must precede the indexing below, which checks no bounds.
    require(corners.size() == 4, "a box is four numbers");
    // Any two opposite corners will do, since sorting each axis gives the order that `Box`
    // demands: 300, 90, 100, 120 becomes left 100, bottom 90, right 300, top 120. The results of
    // `minmax` are references into `corners`, which therefore has to outlive them.
    const auto [left, right] = std::minmax(corners[0], corners[2]);
    const auto [bottom, top] = std::minmax(corners[1], corners[3]);
    box = {left, bottom, right, top};
  }
};

namespace PDFWire {

std::vector<PageGlyphAddress::Box> readBoxes(std::string_view text) {
  return json::read<std::vector<PageGlyphAddress::Box>>(text);
}

// Hosts rely on this order of the keys.
std::string write(const PageGlyphAddress::Address& address) {
  // Written by hand because `v` is no member of the address. `runs` is present even when no glyph
  // was selected.
  json::Writer writer;
  writer.beginObject();
  json::writeMember(writer, "v", glyphRunsVersion);
  json::writeMember(writer, "count", address.count);
  json::writeMember(writer, "digest", address.digest);
  json::writeMember(writer, "runs", address.runs);
  writer.endObject();
  return std::move(writer).take();
}

// The qualification matters: a plain `write` would find this overload and call itself without end.
std::string write(const Embedded& document) { return json::write(document); }
std::string write(const std::vector<Artifact>& artifacts) { return json::write(artifacts); }
std::string write(const std::vector<Text>& fontNames) { return json::write(fontNames); }

}  // namespace PDFWire

}  // namespace quirela
