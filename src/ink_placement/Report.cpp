// Writes the placement report.

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "ink_placement/InkPlacementWire.hpp"
#include "platform/json/Json.hpp"

namespace quirela {

using namespace InkPlacementResolver;

namespace {

// Turns the resolver's output into JSON with one record per stroke. The walk goes through the
// buckets by number and their strokes by index, and Describer fills each record according to the
// kind of its placement, using the document's line-join bases to work out display indexes. A
// record that gets a reason is also copied into the unplaced list. The tables between the record
// types and Describer fix the spelling of the names and fields.
struct Placed {
  json::Decimal<int64_t> bucket;
  int64_t index = 0;
  std::optional<Text> id;
  TextView placed = "none";
  std::optional<TextView> blockID;
  std::optional<int64_t> lineJoinIndex;
  std::optional<int64_t> displayIndex;
  std::optional<Rung> rung;
  std::optional<Region> oldRegion;
  std::optional<Region> newRegion;
  std::optional<Skip> skip;
  std::optional<Reason> reason;
  std::optional<int64_t> page;
};

// The counts are taken over from the result, not worked out from the two lists. An unplaced stroke
// is in both lists.
struct Report {
  int64_t format = 1;
  std::vector<Placed> strokes;
  std::vector<Placed> unplaced;
  int64_t unplacedCount = 0;
  int64_t drawnCount = 0;
  std::map<Text, int64_t> placedByRung;
  std::map<Text, int64_t> unplacedByReason;
};

}  // namespace

// These strings are what the report shows, both as a record's rung and as the keys of
// placedByRung, so renaming an enumerator leaves the report as it was, while changing a string
// alters it.
template <>
inline constexpr auto json::names<Rung> = json::enumeration<Rung>({
    {Rung::native, "P0"},
    {Rung::nativeSecondary, "P0s"},
    {Rung::shortBlock, "P1"},
    {Rung::span, "P2"},
    {Rung::text, "P3"},
    {Rung::slidingText, "P3s"},
    {Rung::pdfCharacter, "P5"},
    {Rung::head, "P4"},
    {Rung::card, "card"},
});

// These strings are also the keys of unplacedByReason.
template <>
inline constexpr auto json::names<Reason> = json::enumeration<Reason>({
    {Reason::noEvidence, "noEvidence"},
    {Reason::blockGone, "blockGone"},
    {Reason::textNotFound, "textNotFound"},
    {Reason::textNotUnique, "textNotUnique"},
    {Reason::ambiguousInOldDocument, "ambiguousInOldDocument"},
    {Reason::outsideSpanProof, "outsideSpanProof"},
    {Reason::windowTooShort, "windowTooShort"},
    {Reason::pastEnd, "pastEnd"},
    {Reason::outsideHeadProof, "outsideHeadProof"},
    {Reason::severalShortBlocks, "severalShortBlocks"},
    {Reason::severalSpans, "severalSpans"},
    {Reason::clusterIncomplete, "clusterIncomplete"},
    {Reason::translationRowGone, "translationRowGone"},
    {Reason::rowRemoved, "rowRemoved"},
    {Reason::cardRegionUnknown, "cardRegionUnknown"},
    {Reason::noCardOverlap, "noCardOverlap"},
    {Reason::severalCards, "severalCards"},
    {Reason::cardRegionChanged, "cardRegionChanged"},
    {Reason::cardCaptionChanged, "cardCaptionChanged"},
    {Reason::noBasisForRow, "noBasisForRow"},
    {Reason::noTextAnchor, "noTextAnchor"},
});

// A skipped stroke gets no reason, so it does not enter the unplaced list.
template <>
inline constexpr auto json::names<Skip> = json::enumeration<Skip>({
    {Skip::tombstoned, "tombstoned"},
    {Skip::duplicateID, "duplicateID"},
    {Skip::duplicateGeometry, "duplicateGeometry"},
});

template <>
inline constexpr auto json::fields<Placed> = json::record(  //
    json::field("bucket", &Placed::bucket),                 //
    json::field("index", &Placed::index),                   //
    json::field("id", &Placed::id),                         //
    json::field("placed", &Placed::placed),                 //
    json::field("blockID", &Placed::blockID),               //
    json::field("lineJoinIndex", &Placed::lineJoinIndex),   //
    json::field("displayIndex", &Placed::displayIndex),     //
    json::field("rung", &Placed::rung),                     //
    json::field("oldRegion", &Placed::oldRegion),           //
    json::field("newRegion", &Placed::newRegion),           //
    json::field("skip", &Placed::skip),                     //
    json::field("reason", &Placed::reason),                 //
    json::field("page", &Placed::page));

template <>
inline constexpr auto json::fields<Report> = json::record(  //
    json::field("format", &Report::format),                 //
    json::field("strokes", &Report::strokes),               //
    json::field("unplaced", &Report::unplaced),             //
    json::field("unplacedCount", &Report::unplacedCount),   //
    json::field("drawnCount", &Report::drawnCount),         //
    json::field("placedByRung", &Report::placedByRung),     //
    json::field("unplacedByReason", &Report::unplacedByReason));

namespace {

// Ink this far past a text's last unit is shown at that unit, whatever tolerance the request sets for placing it.
constexpr int64_t farthestPastEnd = 11;

// There is one describe for each alternative of Placement, as std::visit needs: a new alternative
// without one does not compile. The map holds views and pointers into the document, which must
// outlive the describer and stay unchanged meanwhile.
class Describer {
 public:
  explicit Describer(const Document& document) {
    for (const Block& block : document.blocks) {
      // Where several blocks with a basis share an id, try_emplace keeps the first. A block
      // without a basis is left out, so places on it get no display index.
      if (block.basis) bases_.try_emplace(block.id, &*block.basis);
    }
  }

  void describe(const TextPlace& place, Placed& record) const {
    record.placed = "text";
    record.blockID = place.blockID;
    record.lineJoinIndex = place.lineJoinIndex;
    record.displayIndex = displayIndex(place);
    record.rung = place.rung;
  }

  static void describe(const RowPlace& place, Placed& record) {
    record.placed = "row";
    record.blockID = place.blockID;
    record.rung = place.rung;
    record.oldRegion = place.oldRegion;
    record.newRegion = place.newRegion;
  }

  static void describe(Skip skip, Placed& record) {
    record.placed = "skipped";
    record.skip = skip;
  }

  static void describe(const Unplaced& unplaced, Placed& record) {
    record.placed = "unplaced";
    // Having a reason is what makes the report list the record as unplaced.
    record.reason = unplaced.reason;
    record.page = unplaced.page;
  }

 private:
  // Absent when the block has no basis or the index is too far past the end. With 20 units,
  // indexes 20 to 31 are shown at 19, and 32 gives nothing. A negative index is passed on
  // unchanged.
  std::optional<int64_t> displayIndex(const TextPlace& place) const {
    const auto entry = bases_.find(place.blockID);
    if (entry == bases_.end()) return std::nullopt;
    const int64_t length = std::ssize(entry->second->lineJoin);
    if (place.lineJoinIndex > length + farthestPastEnd) return std::nullopt;
    return entry->second->displayFromLineJoin(std::min(place.lineJoinIndex, length - 1));
  }

  std::unordered_map<TextView, const LineJoinBasis*> bases_;  // by block id
};

template <class Enum>
std::map<Text, int64_t> byName(const std::map<Enum, int64_t>& counts) {
  std::map<Text, int64_t> named;
  // An entry already there is kept by emplace, so two values with one name would lose a count; the
  // names must differ.
  for (const auto& [value, count] : counts) named.emplace(json::nameOf(value), count);
  return named;
}

}  // namespace

std::string InkPlacementWire::report(const Output& result, const Input& input) {
  Report report{.unplacedCount = result.unplacedCount,
                .drawnCount = result.drawnCount,
                .placedByRung = byName(result.placedByRung),
                .unplacedByReason = byName(result.unplacedByReason)};
  const Describer describer(input.document);
  for (const Bucket* bucket : input.bucketsByNumber()) {
    for (const Stroke* stroke : bucket->strokesByIndex()) {
      // A stroke without a placement keeps the default "none" and is still listed among the
      // strokes.
      Placed record{.bucket = {bucket->number}, .index = stroke->index, .id = stroke->id};
      if (const Placement* placement = result.placement(*bucket, *stroke)) {
        std::visit([&](const auto& outcome) { describer.describe(outcome, record); }, *placement);
      }
      // This copy must come before the next line, which moves the record away.
      if (record.reason) report.unplaced.push_back(record);
      report.strokes.push_back(std::move(record));
    }
  }
  return json::write(report, {.escapeSlashes = false});
}

}  // namespace quirela
