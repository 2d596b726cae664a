// A glyph is dropped when the page shows it and no row accounts for it. It goes to the line of a glyph that the page
// draws just before or after it at about its height, or else to the line whose box it lies in.
#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>

#include "estimator/lines/FlattestBoxes.hpp"
#include "estimator/lines/PageGlyphJoin.hpp"
#include "estimator/lines/QuarterPointVote.hpp"
#include "estimator/lines/WritingDirection.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::PageGlyphJoin {

namespace {

using DocumentStructureEstimator::DocumentFonts;
using DocumentStructureEstimator::DroppedGlyph;
using ReadingLineTable::noGlyph;

constexpr double placeCellSize = 0.75;    // points
constexpr int64_t witnessReach = 12;      // glyphs, in drawing order
constexpr double witnessRiseRatio = 0.9;  // of the larger size

// What the rows say about one glyph.
struct Use {
  bool isAccountedFor = false;
  std::optional<size_t> line;  // the first row whose own text names it
};

std::vector<Use> usesOfGlyphs(PageRows rows, size_t glyphCount) {
  std::vector<Use> uses(glyphCount);
  for (size_t line = 0; line < rows.size(); ++line) {
    for (const int32_t index : rows[line]->namedGlyphs()) {
      if (index != noGlyph && !uses[static_cast<size_t>(index)].line) uses[static_cast<size_t>(index)] = {true, line};
    }
    for (const int32_t index : rows[line]->otherCharacters) {
      if (index != noGlyph) uses[static_cast<size_t>(index)].isAccountedFor = true;
    }
  }
  return uses;
}

// A shape in a cell of the page.
struct GlyphPlace {
  uint64_t shape = 0;
  int64_t x = 0;
  int64_t y = 0;

  auto operator<=>(const GlyphPlace&) const = default;
};

uint64_t shapeOf(const PageGlyph& glyph) { return uint64_t{glyph.font} << 32 | glyph.code; }

GlyphPlace placeOf(const PageGlyph& glyph) {
  const auto cell = [](double coordinate) { return wholeNumber(std::floor(coordinate / placeCellSize)); };
  return {shapeOf(glyph), cell(glyph.origin.x), cell(glyph.origin.y)};
}

bool isAtOrNextTo(const GlyphPlace& place, std::span<const GlyphPlace> sortedPlaces) {
  for (const int64_t dx : {-1, 0, 1}) {
    for (const int64_t dy : {-1, 0, 1}) {
      if (std::ranges::binary_search(sortedPlaces, GlyphPlace{place.shape, place.x + dx, place.y + dy})) return true;
    }
  }
  return false;
}

bool isPlainlyShown(const PageGlyph& glyph) {
  using Traits = PageGlyph::Traits;
  return isUpright(glyph) && !glyph.traits.containsAny(Traits::invisible | Traits::clipped | Traits::blank |
                                                       Traits::guessedWidth | Traits::hiddenByActualText);
}

// A second drawing of a glyph that is accounted for, as in a fake bold or a shadow, is not dropped.
std::vector<size_t> droppedIndices(std::span<const PageGlyph> glyphs, std::span<const Use> uses) {
  std::vector<size_t> dropped;
  std::vector<uint64_t> shapes;
  for (size_t index = 0; index < glyphs.size(); ++index) {
    if (uses[index].isAccountedFor || !isPlainlyShown(glyphs[index])) continue;
    dropped.push_back(index);
    shapes.push_back(shapeOf(glyphs[index]));
  }
  if (dropped.empty()) return dropped;

  std::ranges::sort(shapes);
  std::vector<GlyphPlace> originals;
  for (size_t index = 0; index < glyphs.size(); ++index) {
    if (uses[index].isAccountedFor && std::ranges::binary_search(shapes, shapeOf(glyphs[index]))) {
      originals.push_back(placeOf(glyphs[index]));
    }
  }
  std::ranges::sort(originals);
  std::erase_if(dropped, [&](size_t index) { return isAtOrNextTo(placeOf(glyphs[index]), originals); });
  return dropped;
}

CGPoint middleOf(const PageGlyph& glyph) {
  return {glyph.origin.x + 0.5 * glyph.advance * glyph.baseline.dx,
          glyph.origin.y + 0.5 * glyph.advance * glyph.baseline.dy};
}

struct Witness {
  size_t line = 0;
  double distance = 0;
};

// The nearest glyph of a line, going by `step` through the drawing order, when it stands at the dropped glyph's height.
std::optional<Witness> witnessOf(size_t dropped, int64_t step, const PageGlyphInventory& inventory,
                                 std::span<const Use> uses) {
  const PageGlyph& glyph = inventory.glyphs[dropped];
  for (int64_t steps = 1; steps <= witnessReach; ++steps) {
    const int64_t index = static_cast<int64_t>(dropped) + steps * step;
    if (index < 0 || index >= std::ssize(uses)) break;
    const auto line = uses[static_cast<size_t>(index)].line;
    if (!line) continue;

    const PageGlyph& neighbour = inventory.glyphs[static_cast<size_t>(index)];
    const double rise = neighbour.origin.y - glyph.origin.y;
    const double highest = witnessRiseRatio * std::max(neighbour.size, glyph.size);
    const double lowest = -std::max(highest, inventory.fontExtent(glyph.font).below * glyph.size);
    if (!(lowest <= rise && rise <= highest)) break;
    return Witness{*line, std::abs(middleOf(neighbour).x - middleOf(glyph).x)};
  }
  return std::nullopt;
}

std::optional<size_t> lineOfNearerWitness(size_t dropped, const PageGlyphInventory& inventory,
                                          std::span<const Use> uses) {
  const auto before = witnessOf(dropped, -1, inventory, uses);
  const auto after = witnessOf(dropped, +1, inventory, uses);
  if (after && (!before || after->distance < before->distance)) return after->line;
  return before ? std::optional(before->line) : std::nullopt;
}

// For each dropped glyph, the line whose box holds its middle.
std::vector<std::optional<size_t>> linesByBox(std::span<const size_t> dropped, std::span<const PageGlyph> glyphs,
                                              PageRows rows) {
  std::vector<CGPoint> middles(dropped.size());
  std::ranges::transform(dropped, middles.begin(), [&](size_t index) { return middleOf(glyphs[index]); });
  std::vector<CGRect> boxes(rows.size());
  std::ranges::transform(rows, boxes.begin(),
                         [](const auto* row) { return CoordinateMapper::pdfRect(row->line.quad).rect; });
  return flattestBoxesHolding(middles, boxes);
}

// Accents and overlays mean nothing by themselves.
bool standsAlone(TextView symbol) {
  using unicode::Category;
  const auto scalar = text::firstScalar(symbol);
  return scalar && !unicode::isInCategory(*scalar, Category::Lm, Category::Sk, Category::Mn);
}

DroppedGlyph describe(const PageGlyph& glyph, const PageGlyphInventory& inventory, const DocumentFonts& fonts) {
  const auto extent = inventory.fontExtent(glyph.font);
  DroppedGlyph dropped{middleOf(glyph), glyph.advance, glyph.size, extent.above, extent.below};
  const auto encoding = fonts.encoding(glyph.font);
  if (!encoding) return dropped;
  if (const auto symbol = TexMathCodes::text(*encoding, glyph.code); symbol && standsAlone(*symbol)) {
    dropped.symbol = symbol;
  }
  if (encoding == TexMathCodes::Encoding::mathSymbols) dropped.composes = TexMathCodes::markAt(glyph.code);
  return dropped;
}

}  // namespace

std::vector<std::vector<DroppedGlyph>> droppedGlyphsByLine(PageRows rows, const PageGlyphInventory& inventory,
                                                           const DocumentFonts& fonts) {
  const std::vector<Use> uses = usesOfGlyphs(rows, inventory.glyphs.size());
  const std::vector<size_t> dropped = droppedIndices(inventory.glyphs, uses);
  const auto byBox = linesByBox(dropped, inventory.glyphs, rows);

  std::vector<std::vector<DroppedGlyph>> byLine(rows.size());
  for (size_t at = 0; at < dropped.size(); ++at) {
    const auto byWitness = lineOfNearerWitness(dropped[at], inventory, uses);
    if (const auto line = byWitness ? byWitness : byBox[at]) {
      byLine[*line].push_back(describe(inventory.glyphs[dropped[at]], inventory, fonts));
    }
  }
  return byLine;
}

}  // namespace quirela::PageGlyphJoin
