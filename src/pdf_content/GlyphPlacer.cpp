/*
 * Turns the string of a text-showing operator into glyphs of the page's inventory and moves the
 * text matrix along. The constructor derives what the glyphs share; show() then cuts the string
 * into codes, places each at the pen and advances the pen. Since direction, size, traits and clip
 * are taken at construction, a change to any of them needs a new placer.
 */
#include "pdf_content/GlyphPlacer.hpp"

#include <cmath>

#include "pdf_content/fonts/Font.hpp"

namespace quirela {
namespace {

using Traits = PageGlyph::Traits;

constexpr int64_t invisibleMode = 3;
constexpr int64_t clipOnlyMode = 7;

double lengthOf(CGVector vector) { return std::sqrt(std::fma(vector.dx, vector.dx, vector.dy * vector.dy)); }

Traits withTraitsOf(const GraphicsState& state, Traits traits) {
  if (state.renderMode == invisibleMode) traits.insert(Traits::invisible);
  if (state.renderMode == clipOnlyMode) traits.insert(Traits::invisible | Traits::clipOnly);
  if (state.font && state.font->widthsAreGuessed) traits.insert(Traits::guessedWidth);
  return traits;
}

}  // namespace

GlyphPlacer::GlyphPlacer(const GraphicsState& state, QuartzMatrix& textMatrix, Traits context,
                         PageGlyphInventory& inventory)
    : state_(state), textMatrix_(textMatrix), inventory_(inventory), visible_(state.clip) {
  const CGVector xAxis = state.ctm.applyLinear(textMatrix.a, textMatrix.b);
  const CGVector yAxis = state.ctm.applyLinear(textMatrix.c, textMatrix.d);
  // The rise is kept apart from the text matrix, so that it shifts each origin but not the pen.
  rise_ = {state.rise * yAxis.dx, state.rise * yAxis.dy};
  unitAlongBaseline_ = lengthOf(xAxis);
  if (unitAlongBaseline_ > 0) {
    // Lengths are stored without a sign, so the direction has to carry it: a font size of -12 at
    // scale 1 turns the baseline round, and two negative factors cancel out.
    const double sign = state.horizontalScale * state.fontSize < 0 ? -1 : 1;
    shared_.baseline = {sign * xAxis.dx / unitAlongBaseline_, sign * xAxis.dy / unitAlongBaseline_};
  }
  shared_.size = std::abs(state.fontSize) * lengthOf(yAxis);
  shared_.traits = withTraitsOf(state, context);
}

// Glyphs whose geometry is not finite are dropped, but move the pen all the same; once the pen itself is not finite,
// the rest of the string can place nothing, and where the pen ends up shows nowhere.
void GlyphPlacer::show(ByteView string) {
  if (!state_.font) return;
  const Font& font = *state_.font;
  const bool widthsAreCut = font.cidWidths && font.cidWidths->isCut();
  if ((font.isIncomplete || widthsAreCut) && !string.empty()) inventory_.truncated = true;
  const bool isSized = std::isfinite(shared_.size);
  // With a fixed length of 2, a string of 5 bytes gives two codes and its last byte is left out.
  // For varying lengths fixedLength() is 0, and a code cut short at the end is still shown.
  while (!string.empty() && string.size() >= font.codeSpace.fixedLength()) {
    if (inventory_.glyphs.size() == mostGlyphs) {
      inventory_.truncated = true;
      return;
    }
    if (!penIsFinite()) return;
    const size_t length = font.codeSpace.length(string);
    const uint32_t code = codeValue(string.first(length));
    string = string.subspan(length);

    const double advance = font.width(code) * state_.fontSize * state_.horizontalScale;
    if (isSized) place(code, advance);
    double distance = advance + state_.characterSpacing * state_.horizontalScale;
    // The two-byte code 00 20 has the same value as a single space byte but gets no word spacing,
    // hence the test of the length.
    if (length == 1 && code == ' ') distance += state_.wordSpacing * state_.horizontalScale;
    moveBy(distance);
  }
}

// `advance` is in text space. A glyph whose position is not finite is dropped.
void GlyphPlacer::place(uint32_t code, double advance) {
  const CGPoint pen = state_.ctm.apply(textMatrix_.tx, textMatrix_.ty);
  const CGPoint origin{pen.x + rise_.dx, pen.y + rise_.dy};
  const double length = std::abs(advance) * unitAlongBaseline_;
  // The middle decides whether the glyph counts as clipped: from x = 100 with a length of 8 along
  // the x axis, it is 104. It is finite only if the origin is, so one test covers both.
  const CGPoint middle{origin.x + shared_.baseline.dx * length / 2, origin.y + shared_.baseline.dy * length / 2};
  if (!std::isfinite(middle.x) || !std::isfinite(middle.y)) return;

  PageGlyph& glyph = inventory_.glyphs.emplace_back(shared_);
  glyph.origin = origin;
  glyph.advance = length;
  glyph.font = state_.font->index;
  glyph.code = code;
  if (state_.font->isBlank(code)) glyph.traits.insert(Traits::blank);
  if (!visible_.contains(middle)) glyph.traits.insert(Traits::clipped);
}

}  // namespace quirela
