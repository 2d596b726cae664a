/*
 * Looks up the glyphs that each row names and writes their geometry into the row's line. All rows
 * are checked first, then the page's fonts are made known and classed, and only then are lines
 * changed. The later steps index the inventory without a check and so depend on the first.
 */
#include "estimator/lines/PageGlyphJoin.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "estimator/lines/QuarterPointVote.hpp"
#include "estimator/lines/WritingDirection.hpp"

namespace quirela::PageGlyphJoin {

namespace {

using namespace DocumentStructureEstimator;
using ReadingLineTable::noGlyph;
using ReadingLineTable::Row;

// Big delimiters and operators hang from their baseline instead of standing on it.
constexpr double hangingDepthRatio = 2.0;

// The comparison is by true value, so a negative index passes instead of turning into a huge
// unsigned number.
bool namesOnlyGlyphsBelow(const Row& row, size_t glyphCount) {
  const auto exists = [&](int32_t index) { return std::cmp_less(index, glyphCount); };
  return std::ranges::all_of(row.glyphs, exists) && std::ranges::all_of(row.characters, exists) &&
         std::ranges::all_of(row.otherCharacters, exists);
}

bool namesAGlyph(const Row* row) {
  return std::ranges::any_of(row->namedGlyphs(), [](int32_t index) { return index != noGlyph; });
}

template <class Visit>
void forEachNamedGlyph(const Row& row, const PageGlyphInventory& inventory, Visit visit) {
  for (const int32_t index : row.namedGlyphs()) {
    if (index != noGlyph) visit(inventory.glyphs[static_cast<size_t>(index)]);
  }
}

// Needs the page's fonts to have been met, since the counts have one place for each known font.
// Only glyphs that rows name are counted, not all that the page draws.
std::vector<FaceClass> facesOfFonts(PageRows rows, const PageGlyphInventory& inventory, const DocumentFonts& fonts) {
  std::vector<int64_t> characterCounts(fonts.count());
  for (const Row* row : rows) {
    forEachNamedGlyph(*row, inventory, [&](const PageGlyph& glyph) {
      if (glyph.font < characterCounts.size()) ++characterCounts[glyph.font];
    });
  }
  return fonts.faceClasses(characterCounts);
}

// A glyph that is turned, hidden or without a positive size gives an empty unit; the test is
// written so that a NaN size fails too. A negative advance gives zero width, so x1 is never left
// of x0. A font that reaches 0.3 above and 0.7 below its baseline hangs, as 0.7 exceeds 0.6.
UnitGeometry unitOf(const PageGlyph& glyph, const PageGlyphInventory& inventory, std::span<const FaceClass> faces) {
  using Traits = PageGlyph::Traits;
  if (!isUpright(glyph) || !(glyph.size > 0) || glyph.traits.containsAny(Traits::invisible | Traits::clipped)) {
    return {};
  }
  const auto extent = inventory.fontExtent(glyph.font);
  return {.x0 = glyph.origin.x,
          .x1 = glyph.advance > 0 ? glyph.origin.x + glyph.advance : glyph.origin.x,
          .y = glyph.origin.y,
          .size = glyph.size,
          .face = glyph.font < faces.size() ? faces[glyph.font] : FaceClass::unknown,
          .hangs = extent.below > hangingDepthRatio * extent.above,
          .mono = inventory.isFixedPitch(glyph.font)};
}

std::vector<UnitGeometry> unitsOf(const Row& row, const PageGlyphInventory& inventory,
                                  std::span<const FaceClass> faces) {
  std::vector<UnitGeometry> units;
  units.reserve(row.glyphs.size());
  for (const int32_t index : row.glyphs) {
    // The empty unit holds the place, so that units and row.glyphs match index by index.
    units.push_back(index == noGlyph ? UnitGeometry()
                                     : unitOf(inventory.glyphs[static_cast<size_t>(index)], inventory, faces));
  }
  return units;
}

// Turned glyphs have no vote, and a row without upright glyphs has no baseline.
std::optional<double> baselineOf(const Row& row, const PageGlyphInventory& inventory) {
  QuarterPointVote baselines;
  forEachNamedGlyph(row, inventory, [&](const PageGlyph& glyph) {
    if (isUpright(glyph)) baselines.add(glyph.origin.y, glyph.size);
  });
  const auto winner = std::move(baselines).winner();
  return winner ? std::optional(winner->value) : std::nullopt;
}

}  // namespace

void join(PageRows rows, const PageGlyphInventory& inventory, DocumentFonts& fonts) {
  // Checks the whole group before the first change, so a failure leaves no line of the page half
  // joined.
  for (const Row* row : rows) require(namesOnlyGlyphsBelow(*row, inventory.glyphs.size()), "unknown glyph");
  if (inventory.truncated || std::ranges::none_of(rows, namesAGlyph)) return;

  fonts.meet(inventory.fonts);
  const std::vector<FaceClass> faces = facesOfFonts(rows, inventory, fonts);
  auto dropped = droppedGlyphsByLine(rows, inventory, fonts);
  for (size_t position = 0; position < rows.size(); ++position) {
    Row& row = *rows[position];
    // A row without a glyph list keeps its units, but its dropped glyphs and baseline are replaced
    // all the same.
    if (!row.glyphs.empty()) row.line.units = unitsOf(row, inventory, faces);
    row.line.droppedGlyphs = std::move(dropped[position]);
    row.line.baseline = baselineOf(row, inventory);
  }
}

}  // namespace quirela::PageGlyphJoin
