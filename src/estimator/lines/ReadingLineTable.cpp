/*
 * Decodes a host's table of text lines into rows, reading forwards through one ByteReader for the
 * table and one for each frame. decode reads the font names before the frames, because a frame
 * names its font by index. readRow then fills a row from the head and from as many tails as the
 * frame holds, and checks the list lengths against the text at the end. Fields have no names in
 * the data, so reordering the reads or skipping one would shift those that follow.
 */
#include "estimator/lines/ReadingLineTable.hpp"

#include <cmath>
#include <optional>

#include "platform/Numbers.hpp"
#include "platform/text/Operations.hpp"
#include "quirela/lines.h"

namespace quirela::ReadingLineTable {

namespace {

using namespace DocumentStructureEstimator;

// The fewest bytes that one item of each list takes.
constexpr size_t stringSize = 4;
// The frame's own length and a head with empty text and no glyphs: four 4-byte fields, six reals
// and two list lengths, so 4 + 16 + 48 + 8 = 76.
constexpr size_t frameSize = 76;
constexpr size_t unitSize = 40;
constexpr size_t scriptRunSize = 12;
// Six reals, three 4-byte numbers and the length of the symbol: 48 + 12 + 4 = 64.
constexpr size_t droppedGlyphSize = 64;

constexpr int32_t absent = -1;

constexpr uint32_t boldBit = QUIRELA_STYLE_BOLD;
constexpr uint32_t inlineTailBit = QUIRELA_ROW_INLINE_TAIL;
constexpr uint32_t sidewaysBit = QUIRELA_ROW_SIDEWAYS;
constexpr uint32_t setAccentBit = QUIRELA_DROPPED_SET_ACCENT;
constexpr uint32_t scriptKindBits = 0b11;
constexpr uint32_t attachedBit = QUIRELA_SCRIPT_ATTACHED;
constexpr uint32_t exceedsScriptSizeBit = QUIRELA_SCRIPT_LARGER;

enum MarkBit : uint8_t {
  equationClusterBit = QUIRELA_DISPLAY_EQUATION_CLUSTER,
  stackedRowBit = QUIRELA_DISPLAY_STACKED_ROW,
  ownerRowBit = QUIRELA_DISPLAY_OWNER_ROW,
  verbatimRunBit = QUIRELA_DISPLAY_VERBATIM_RUN,
};

// These are the host's codes.
static_assert(absent == QUIRELA_FURNITURE_NONE);
static_assert(static_cast<int32_t>(Furniture::marginStamp) == QUIRELA_FURNITURE_MARGIN_STAMP);
static_assert(static_cast<int32_t>(Furniture::marginNote) == QUIRELA_FURNITURE_MARGIN_NOTE);
static_assert(static_cast<uint32_t>(ScriptRun::Kind::superscript) == QUIRELA_SCRIPT_SUPERSCRIPT);
static_assert(static_cast<uint32_t>(ScriptRun::Kind::subscript) == QUIRELA_SCRIPT_SUBSCRIPT);
static_assert(static_cast<uint32_t>(ScriptRun::Kind::fragment) == QUIRELA_SCRIPT_FRAGMENT);
static_assert(static_cast<int32_t>(TexMathCodes::Mark::negationSlash) == QUIRELA_MARK_NEGATION_SLASH);
static_assert(static_cast<int32_t>(TexMathCodes::Mark::mapstoBar) == QUIRELA_MARK_MAPSTO_BAR);

int32_t readAtLeast(int32_t least, ByteReader& in) {
  const int32_t value = in.int32();
  require(value >= least, "number out of range");
  return value;
}

template <class ReadItem>
auto readItems(size_t count, ByteReader& in, ReadItem readItem) {
  std::vector<decltype(readItem(in))> items;
  items.reserve(count);
  while (items.size() < count) items.push_back(readItem(in));
  return items;
}

template <class ReadItem>
auto readList(size_t itemSize, ByteReader& in, ReadItem readItem) {
  return readItems(in.count(itemSize), in, readItem);
}

std::optional<Text> readOptionalString(ByteReader& in) {
  // A length of 0 gives an empty string and only -1 gives none; other lengths go through bounded
  // before the bytes are taken.
  const int32_t length = in.int32();
  if (length == absent) return std::nullopt;
  return Text::repairing(asChars(in.bytes(in.bounded(length, 1))));
}

Text readString(ByteReader& in) { return orFail(readOptionalString(in), "missing string"); }

std::vector<int32_t> readGlyphIndices(ByteReader& in) {
  return readList(sizeof(int32_t), in, [](ByteReader& entry) { return readAtLeast(noGlyph, entry); });
}

CGRect readBox(ByteReader& in) {
  // Braces evaluate their members from left to right, so x is read before y. Function arguments in
  // parentheses would have no fixed order.
  const CGPoint from{in.float64(), in.float64()};
  const CGPoint to{in.float64(), in.float64()};
  // The table has two corners, the rectangle an origin and a size: (10, 20) and (110, 50) become
  // 10, 20, 100, 30.
  return {from.x, from.y, to.x - from.x, to.y - from.y};
}

UnitGeometry readUnit(ByteReader& in) {
  UnitGeometry unit{.x0 = in.float64(), .x1 = in.float64(), .y = in.float64(), .size = in.float64()};
  unit.setFaceCode(orFail(checkedInteger(in.float64()), "face code out of range"));
  return unit;
}

ScriptRun readScriptRun(ByteReader& in) {
  ScriptRun run{.textOffset = readAtLeast(0, in), .utf16Length = readAtLeast(0, in)};
  const uint32_t flags = in.uint32();
  // Two bits can hold 0 to 3, so the cast may give a value that is no kind, which the next line
  // refuses.
  run.kind = static_cast<ScriptRun::Kind>(flags & scriptKindBits);
  require(run.kind <= ScriptRun::Kind::fragment, "unknown kind of script run");
  run.isAttached = (flags & attachedBit) != 0;
  run.exceedsScriptSize = (flags & exceedsScriptSizeBit) != 0;
  return run;
}

DroppedGlyph readDroppedGlyph(ByteReader& in) {
  DroppedGlyph glyph{.middle = {in.float64(), in.float64()},
                     .advance = in.float64(),
                     .size = in.float64(),
                     .above = in.float64(),
                     .below = in.float64()};
  const int32_t composes = in.int32();
  // Any negative number means that the glyph composes nothing; the others must name a known mark.
  if (composes >= 0) glyph.composes = orFail(TexMathCodes::markAt(composes), "unknown composing mark");
  glyph.isSetAccent = (in.uint32() & setAccentBit) != 0;
  const uint32_t mark = in.uint32();
  // Tested before the cast, which would turn 65536 into 0.
  require(mark <= UINT16_MAX, "mark out of range");
  glyph.mark = static_cast<uint16_t>(mark);
  glyph.symbol = readOptionalString(in);
  return glyph;
}

void readHead(ByteReader& in, std::span<const FontName> fonts, Row& row) {
  Line& line = row.line;
  line.pageIndex = readAtLeast(0, in);
  line.isBold = (in.uint32() & boldBit) != 0;
  // With -1 the line keeps the font name it was constructed with.
  if (const int32_t font = readAtLeast(absent, in); font != absent) {
    require(static_cast<size_t>(font) < fonts.size(), "unknown font");
    line.fontName = fonts[static_cast<size_t>(font)];
  }
  line.startCharacterIndex = in.int32();
  line.pageHeight = in.float64();
  line.quad = CoordinateMapper::mendeleyPosition(readBox(in), PageIndex(line.pageIndex));
  line.fontSize = in.float64();
  line.text = readString(in);
  row.glyphs = readGlyphIndices(in);
}

void readCharacters(ByteReader& in, Row& row) { row.characters = readGlyphIndices(in); }

void readEstimatorState(ByteReader& in, Row& row) {
  Line& line = row.line;
  row.source = readAtLeast(noSource, in);
  for (size_t left = in.count(sizeof(double)); left > 0; --left) {
    // A NaN takes up its place in the count but is not kept: it is unequal even to itself, so it
    // cannot serve as a member of a set.
    if (const double size = in.float64(); !std::isnan(size)) line.significantSizes.insert(size);
  }
  line.isInlineTail = (in.uint32() & inlineTailBit) != 0;
  line.columnWidth = in.float64();
  line.columnIndent = in.float64();
  if (const int32_t furniture = readAtLeast(absent, in); furniture != absent) {
    require(furniture <= static_cast<int32_t>(Furniture::marginNote), "unknown furniture");
    line.furniture = static_cast<Furniture>(furniture);
  }
  line.marginNumbers = readOptionalString(in);
  line.units = readList(unitSize, in, readUnit);
}

void readBandReach(ByteReader& in, Row& row) {
  const BandReach reach{.head = in.float64(), .foot = in.float64()};
  // Either both are NaN, for no reach, or neither is.
  require(std::isnan(reach.head) == std::isnan(reach.foot), "half a band reach");
  if (!std::isnan(reach.head)) row.line.bandReach = reach;
  row.line.sideways = (in.uint32() & sidewaysBit) != 0;
}

void readDisplayState(ByteReader& in, Row& row) {
  Line& line = row.line;
  line.mathFontRatio = in.float64();
  const uint32_t present = in.uint32();
  // The id is read from the frame before this is called, so an absent mark still takes up its
  // bytes and is then discarded. Otherwise the next field would be read from the wrong place.
  const auto ifPresent = [&](MarkBit bit, int64_t id) { return present & bit ? std::optional(id) : std::nullopt; };
  line.equationCluster = ifPresent(equationClusterBit, in.int32());
  line.stackedRow = ifPresent(stackedRowBit, in.int32());
  line.ownerRow = ifPresent(ownerRowBit, in.int32());
  line.verbatimRun = ifPresent(verbatimRunBit, in.int64());
  if (const double baseline = in.float64(); !std::isnan(baseline)) line.baseline = baseline;
  // -1 leaves scriptRuns unset, while 0 gives an empty list.
  if (const int32_t runs = in.int32(); runs != absent) {
    line.scriptRuns = readItems(in.bounded(runs, scriptRunSize), in, readScriptRun);
  }
  line.droppedGlyphs = readList(droppedGlyphSize, in, readDroppedGlyph);
  row.otherCharacters = readGlyphIndices(in);
}

void requireListsFitText(const Row& row) {
  // Counted in UTF-16 units, not bytes or characters: a character beyond U+FFFF counts as two and
  // needs two glyph entries.
  const size_t length = text::utf16Count(row.line.text);
  require(row.glyphs.empty() || row.glyphs.size() == length, "glyphs do not match the text");
  require(row.line.units.empty() || row.line.units.size() == length, "units do not match the text");
  if (!row.line.scriptRuns) return;
  for (const ScriptRun& run : *row.line.scriptRuns) {
    // A run may end exactly at the end of the text: offset 3 and length 2 fit a text of 5 units.
    require(run.textOffset + run.utf16Length <= static_cast<int64_t>(length), "script run outside the text");
  }
}

// A frame may end after any whole tail. What follows the last one is left for later versions of the format.
Row readRow(ByteReader& table, std::span<const FontName> fonts) {
  // A reader of its own confines the row to its frame, so bytes left over do not disturb the next
  // row.
  ByteReader frame(table.bytes(table.count(1)));
  Row row;
  readHead(frame, fonts, row);
  // Tails carry no tag and are known by their order alone: a frame with a band reach must also
  // hold characters and estimator state before it.
  for (const auto readTail : {readCharacters, readEstimatorState, readBandReach, readDisplayState}) {
    if (!frame.atEnd()) readTail(frame, row);
  }
  // Has to wait for the tails, since units and script runs come from them.
  requireListsFitText(row);
  return row;
}

}  // namespace

std::vector<Row> decode(ByteView table) {
  ByteReader in(table);
  in.expectMagic("QLT1");
  // Higher versions are accepted too, as a frame can be read without knowing what was added at its
  // end.
  require(in.int32() >= 1, "unknown version");
  // The row count stands before the fonts in the table, though the rows come after them.
  const size_t rowCount = in.count(frameSize);
  const auto fonts = readList(stringSize, in, [](ByteReader& name) { return FontName(readString(name)); });
  return readItems(rowCount, in, [&](ByteReader& frame) { return readRow(frame, fonts); });
}

}  // namespace quirela::ReadingLineTable
