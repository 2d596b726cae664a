// Reads the placement request. Records that travel as the engine holds them are read straight into its own types.

#include <utility>

#include "ink_placement/InkPlacementWire.hpp"
#include "platform/Sorting.hpp"
#include "platform/json/Json.hpp"

namespace quirela {

namespace Resolver = InkPlacementResolver;

namespace {

// Parses the request into wire structs and converts these into the resolver's input. The wire
// structs hold what arrives in another form than the resolver keeps, such as decimal numbers,
// nested records and a block's text with its lines, and the field tables say which JSON name fills
// which member. The convert functions take the structs by value and move most of their contents
// on: blocks gain a line-join basis and are sorted, and buckets weigh this device's evidence
// against what the ink document stored.
struct WireBlock : Resolver::Block {
  std::optional<Text> text;
  std::vector<LineJoinBasis::Line> lines;
  bool basisRefused = false;
  std::optional<json::Decimal<uint64_t>> decimalFingerprint;
};

// Blocks wait here in wire form until convert has made their bases and fingerprints.
struct WireDocument {
  std::vector<WireBlock> blocks;
  std::vector<Text> hiddenBlockIDs;
  std::vector<Resolver::Document::UnshownText> unshownTexts;
  std::vector<int64_t> hiddenTextPages;
};

// Both bases may be present: convert sets this device's first and then lets adopt weigh the other
// against it.
struct WireBucket {
  json::Decimal<int64_t> number;
  std::optional<json::Nested<BlockInkIdentity>> identity;
  std::optional<json::Nested<ReadingInkBasis>> basis;      // this device's
  std::optional<json::Nested<InkNeutralBasis>> wireBasis;  // the ink document's
  std::vector<Resolver::PDFLine> oldPDFLines;
  std::vector<Resolver::Stroke> strokes;
};

struct WireInput {
  WireDocument document;
  std::vector<WireBucket> buckets;
  std::vector<Text> tombstones;
  Resolver::Options options;
};

}  // namespace

template <>
inline constexpr auto json::fields<LineJoinBasis::Edit> = json::record(  //
    json::field("at", &LineJoinBasis::Edit::at),                         //
    json::field("length", &LineJoinBasis::Edit::length),                 //
    json::field("was", &LineJoinBasis::Edit::was));

template <>
inline constexpr auto json::fields<LineJoinBasis::Line> = json::record(               //
    json::field("offset", &LineJoinBasis::Line::offset),                              //
    json::field("length", &LineJoinBasis::Line::length),                              //
    json::field("insertedSpaces", &LineJoinBasis::Line::insertedSpaces).orDefault(),  //
    json::field("legacyTail", &LineJoinBasis::Line::legacyTail),                      //
    json::field("edits", &LineJoinBasis::Line::edits).orDefault());

// A line of a text block with wholeLine set makes PDFCharacterMap count its page as incomplete
// instead of mapping the line's characters.
template <>
inline constexpr auto json::fields<Resolver::PDFLine> = json::record(               //
    json::field("page", &Resolver::PDFLine::page),                                  //
    json::field("pdfStart", &Resolver::PDFLine::pdfStart),                          //
    json::field("length", &Resolver::PDFLine::length),                              //
    json::field("offset", &Resolver::PDFLine::offset),                              //
    json::field("insertedSpaces", &Resolver::PDFLine::insertedSpaces).orDefault(),  //
    json::field("wholeLine", &Resolver::PDFLine::wholeLine).orDefault());

template <>
struct json::Codec<Resolver::PDFLine> {
  static void read(Node node, Resolver::PDFLine& line) {
    FieldCodec<Resolver::PDFLine>::read(node, line);
    // PDFCharacterMap::claim drops a space that is not greater than the one before it, so spaces
    // given as 7 and 3 would lose the 3 if they were not sorted. Repeated ones stay here and are
    // dropped there.
    stableSortBy(line.insertedSpaces);
  }
};

// Most of these members are inherited from Block and are filled in place. The text, lines,
// basisRefused and decimalFingerprint exist only on the wire, and the resolver sees them only as
// the basis and fingerprint that convert makes from them.
template <>
inline constexpr auto json::fields<WireBlock> = json::record(           //
    json::field("id", &WireBlock::id),                                  //
    json::field("kind", &WireBlock::kind),                              //
    json::field("page", &WireBlock::page),                              //
    json::field("lastPage", &WireBlock::lastPage),                      //
    json::field("order", &WireBlock::order),                            //
    json::field("text", &WireBlock::text),                              //
    json::field("lines", &WireBlock::lines).orDefault(),                //
    json::field("basisRefused", &WireBlock::basisRefused).orDefault(),  //
    json::field("linePages", &WireBlock::linePages).orDefault(),        //
    json::field("pdfLines", &WireBlock::pdfLines),                      //
    json::field("region", &WireBlock::region),                          //
    json::field("legacyRegion", &WireBlock::legacyRegion),              //
    json::field("hasCaption", &WireBlock::hasCaption),                  //
    json::field("fingerprint", &WireBlock::decimalFingerprint));

template <>
inline constexpr auto json::fields<Resolver::Document::UnshownText> = json::record(  //
    json::field("id", &Resolver::Document::UnshownText::id),                         //
    json::field("text", &Resolver::Document::UnshownText::text),                     //
    json::field("page", &Resolver::Document::UnshownText::page),                     //
    json::field("lastPage", &Resolver::Document::UnshownText::lastPage));

template <>
inline constexpr auto json::fields<WireDocument> = json::record(               //
    json::field("blocks", &WireDocument::blocks),                              //
    json::field("hiddenBlockIDs", &WireDocument::hiddenBlockIDs).orDefault(),  //
    json::field("unshownTexts", &WireDocument::unshownTexts).orDefault(),      //
    json::field("hiddenTextPages", &WireDocument::hiddenTextPages).orDefault());

template <>
struct json::Codec<Resolver::Anchor> {
  static void read(Node node, Resolver::Anchor& anchor) {
    // The kind is tested first, so string() is asked only of a string node. A string other than
    // "row" goes on to integer(), as a number does: 42 gives charIndex 42.
    const bool isRow = node.kind() == Kind::string && node.string() == "row";
    anchor.charIndex = isRow ? std::nullopt : std::optional(node.integer());
  }
};

template <>
inline constexpr auto json::fields<Resolver::CardPlace> = json::record(  //
    json::field("pictureBounds", &Resolver::CardPlace::pictureBounds),   //
    json::field("belowPicture", &Resolver::CardPlace::belowPicture));

// The anchor is read by the Codec above, a specialization that has to be declared before anything
// instantiates the reading of an Anchor.
template <>
inline constexpr auto json::fields<Resolver::Stroke> = json::record(  //
    json::field("index", &Resolver::Stroke::index),                   //
    json::field("id", &Resolver::Stroke::id),                         //
    json::field("geometryKey", &Resolver::Stroke::geometryKey),       //
    json::field("anchor", &Resolver::Stroke::anchor),                 //
    json::field("writtenAt", &Resolver::Stroke::writtenAt),           //
    json::field("cardPlace", &Resolver::Stroke::cardPlace));

template <>
inline constexpr auto json::fields<WireBucket> = json::record(         //
    json::field("number", &WireBucket::number),                        //
    json::field("identity", &WireBucket::identity),                    //
    json::field("basis", &WireBucket::basis),                          //
    json::field("wireBasis", &WireBucket::wireBasis),                  //
    json::field("oldPDFLines", &WireBucket::oldPDFLines).orDefault(),  //
    json::field("strokes", &WireBucket::strokes));

template <>
inline constexpr auto json::fields<Resolver::Options> = json::record(  //
    json::field("clusterRadius", &Resolver::Options::clusterRadius).orDefault(),
    json::field("clusterShiftTolerance", &Resolver::Options::clusterShiftTolerance).orDefault(),
    json::field("pastEndTolerance", &Resolver::Options::pastEndTolerance).orDefault(),
    json::field("spanMaxLines", &Resolver::Options::spanMaxLines).orDefault(),
    json::field("spanMaxStarts", &Resolver::Options::spanMaxStarts).orDefault());

template <>
inline constexpr auto json::fields<WireInput> = json::record(       //
    json::field("document", &WireInput::document),                  //
    json::field("buckets", &WireInput::buckets),                    //
    json::field("tombstones", &WireInput::tombstones).orDefault(),  //
    json::field("options", &WireInput::options).orDefault());

namespace {

Resolver::Block convert(WireBlock wire) {
  // A basis is made only for a text row that comes with its text and was not refused. Otherwise
  // the block's basis stays empty, and the report gives no display index for ink on it.
  if (wire.text && wire.isTextRow() && !wire.basisRefused) wire.basis = LineJoinBasis::make(*wire.text, wire.lines);
  if (wire.decimalFingerprint) wire.fingerprint = wire.decimalFingerprint->value;
  // Moves the Block part out and leaves the wire-only members behind, so basis and fingerprint
  // must be set before this.
  return static_cast<Resolver::Block&&>(wire);
}

Resolver::Document convert(WireDocument wire) {
  Resolver::Document document{.hiddenBlockIDs = {wire.hiddenBlockIDs.begin(), wire.hiddenBlockIDs.end()},
                              .unshownTexts = std::move(wire.unshownTexts),
                              .hiddenTextPages = {wire.hiddenTextPages.begin(), wire.hiddenTextPages.end()}};
  document.blocks.reserve(wire.blocks.size());
  for (WireBlock& block : wire.blocks) document.blocks.push_back(convert(std::move(block)));
  // Sorts by order, then by id, and keeps the request's order where both are equal: (2, a), (1,
  // b), (1, a) becomes (1, a), (1, b), (2, a). The result matters later: of several blocks with
  // one id, the report uses the first that has a basis.
  stableSortBy(document.blocks,
               [](const Resolver::Block& block) { return std::pair(block.order, TextView(block.id)); });
  return document;
}

// What another device stored with the bucket may be better evidence than this device has.
void adopt(const InkNeutralBasis& stored, Resolver::Bucket& bucket) {
  auto adopted = ReadingInkBasis::adopting(stored, Timestamp{});
  // The stored basis replaces the current one, which may be absent, only if it could be adopted at
  // all and adopts() accepts it against that one.
  if (adopted && ReadingInkBasis::adopts(*adopted, bucket.basis)) bucket.basis = std::move(adopted);
  // Identity is settled apart from the basis, so a stored identity is offered even when the stored
  // basis was turned down.
  bucket.identity = BlockInkIdentity::offered(bucket.identity, stored.identity);
}

Resolver::Bucket convert(WireBucket wire) {
  Resolver::Bucket bucket{
      .number = wire.number.value, .strokes = std::move(wire.strokes), .oldPDFLines = std::move(wire.oldPDFLines)};
  if (wire.identity) bucket.identity = std::move(wire.identity->value);
  if (wire.basis) bucket.basis = std::move(wire.basis->value);
  // Must follow the two lines above: adopt compares with this device's identity and basis, and
  // setting them afterwards would overwrite what it adopted.
  if (wire.wireBasis) adopt(wire.wireBasis->value, bucket);
  return bucket;
}

}  // namespace

// The parsed request is taken apart member by member, so moving the document out leaves the
// buckets intact for the loop. Buckets keep the request's order here; the report walks them by
// number.
Resolver::Input InkPlacementWire::resolverInput(std::string_view request) {
  auto wire = json::read<WireInput>(request);
  Resolver::Input input{.document = convert(std::move(wire.document)),
                        .tombstones = {wire.tombstones.begin(), wire.tombstones.end()},
                        .options = wire.options};
  input.buckets.reserve(wire.buckets.size());
  for (WireBucket& bucket : wire.buckets) input.buckets.push_back(convert(std::move(bucket)));
  return input;
}

}  // namespace quirela
