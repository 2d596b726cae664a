// What placement starts from: the newly estimated document, and the buckets of ink with what is known of their old
// blocks. Offsets and lengths count UTF-16 units and, like every number here, can be anything.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "ink/BlockInkIdentity.hpp"
#include "ink/ReadingInkBasis.hpp"
#include "ink_placement/ItemsByPage.hpp"
#include "ink_placement/LineJoinBasis.hpp"
#include "ink_placement/Placement.hpp"

namespace quirela::InkPlacementResolver {

// The PDF characters that one line of a text stands on.
struct PDFLine {
  int64_t page = 0;  // counted from 0, unlike the pages of blocks
  int64_t pdfStart = 0;
  int64_t length = 0;
  int64_t offset = 0;
  std::vector<int64_t> insertedSpaces;  // ascending, from `offset`; they stand on no character
  bool wholeLine = false;               // it cannot be mapped unit by unit

  UnitRange range() const;
  // The PDF character under a unit of the text.
  std::optional<int64_t> characterAt(int64_t index) const;
};

struct Block {
  Text id;
  Text kind;  // see ReadingInkIdentities::kindToken
  int64_t page = 0;
  int64_t lastPage = 0;
  int64_t order = 0;
  std::optional<LineJoinBasis> basis;
  std::vector<int64_t> linePages;
  std::optional<Region> region;
  std::optional<Region> legacyRegion;  // as an older estimate gives it
  std::optional<bool> hasCaption;
  std::optional<uint64_t> fingerprint;
  std::optional<std::vector<PDFLine>> pdfLines;  // over the display text

  // "h" for a heading of any level, else the kind itself.
  static TextView kindClass(TextView kind);
  static bool isTextKind(TextView kind) { return kind == "p" || kind == "ref" || kindClass(kind) == "h"; }
  static bool isCardKind(TextView kind) { return kind == "eq" || kind == "fig" || kind == "tbl"; }

  bool isTextRow() const { return isTextKind(kind); }
  bool isCard() const { return isCardKind(kind); }
  // Ink can be anchored to its characters.
  bool isTextBlock() const { return basis && isTextRow(); }

  PageRange pages() const { return PageRange::between(page, lastPage); }
  TextView lineJoinText() const { return basis ? TextView(basis->lineJoinText) : TextView(); }
};

struct Document {
  // Text that no block shows. Ink never goes there, but a passage that also occurs in it is not unique.
  struct UnshownText {
    Text id;
    Text text;
    int64_t page = 0;
    int64_t lastPage = 0;
  };

  std::vector<Block> blocks;  // by order, then id
  std::set<Text, std::less<>> hiddenBlockIDs;
  std::vector<UnshownText> unshownTexts;
  std::set<int64_t> hiddenTextPages;  // read from a hidden text layer
};

struct Anchor {
  // In the old block's line-join text; absent for a stroke that belongs to the row as a whole.
  std::optional<int64_t> charIndex;
};

// Where on a figure or table a stroke was drawn.
struct CardPlace {
  std::optional<Region> pictureBounds;
  bool belowPicture = false;
};

struct Stroke {
  int64_t index = 0;
  std::optional<Text> id;
  std::optional<Text> geometryKey;
  Anchor anchor;
  std::optional<double> writtenAt;  // seconds since 1970
  std::optional<CardPlace> cardPlace;

  bool isOnText() const { return anchor.charIndex.has_value(); }
  // Only for a stroke on text.
  int64_t charIndex() const { return *anchor.charIndex; }
};

using Strokes = std::vector<const Stroke*>;

struct Bucket {
  int64_t number = 0;
  std::optional<BlockInkIdentity> identity;
  std::optional<ReadingInkBasis> basis;
  std::vector<Stroke> strokes;
  std::vector<PDFLine> oldPDFLines;  // over the basis's text

  Strokes strokesByIndex() const;
  // The first of the old lines that holds the index, or null.
  const PDFLine* oldLineAt(int64_t index) const;
};

struct Options {
  int64_t clusterRadius = 60;
  int64_t clusterShiftTolerance = 3;
  int64_t pastEndTolerance = 12;
  int64_t spanMaxLines = 80;
  int64_t spanMaxStarts = 16;

  // People write in the margin after a paragraph's last word, but not arbitrarily far.
  bool isPastEnd(int64_t index, int64_t length) const { return index >= length && index - length >= pastEndTolerance; }
};

struct Input {
  Document document;
  std::vector<Bucket> buckets;
  std::set<Text> tombstones;
  Options options;
  std::map<int64_t, Placements> resolved;  // by bucket number: those that were decided beforehand

  std::vector<const Bucket*> bucketsByNumber() const;
};

// A block id without the ordinal that tells short and repeated blocks from their like.
TextView baseID(TextView blockID);

int64_t letterCount(TextView text);

}  // namespace quirela::InkPlacementResolver
