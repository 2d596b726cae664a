// Places the glyphs of one text-showing operator (ISO 32000-1, 9.4.4). While it runs only the translation of the text
// matrix changes, so the direction, the size and most traits are worked out once. Writing is always horizontal.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pdf_content/GraphicsState.hpp"
#include "pdf_content/PageGlyphInventory.hpp"
#include "platform/Bytes.hpp"

namespace quirela {

class GlyphPlacer {
 public:
  // A page that holds so many glyphs takes no more, and is truncated by the next one that it shows.
  static constexpr size_t mostGlyphs = 60'000;

  // `context` are the traits that come from forms and marked content.
  GlyphPlacer(const GraphicsState& state, QuartzMatrix& textMatrix, PageGlyph::Traits context,
              PageGlyphInventory& inventory);

  // Without a font nothing is shown, and nothing moves.
  void show(ByteView string);
  // A number of a TJ array: thousandths of the font size, against the writing direction.
  void kern(double amount) { moveBy(amount / -1000 * state_.fontSize * state_.horizontalScale); }

 private:
  void place(uint32_t code, double advance);
  // A pen that is not finite stays so until the text matrix is set again, and places no glyph.
  bool penIsFinite() const { return std::isfinite(textMatrix_.tx) && std::isfinite(textMatrix_.ty); }

  void moveBy(double distance) {
    textMatrix_.tx += textMatrix_.a * distance;
    textMatrix_.ty += textMatrix_.b * distance;
  }

  const GraphicsState& state_;
  QuartzMatrix& textMatrix_;
  PageGlyphInventory& inventory_;
  VisibleArea visible_;
  PageGlyph shared_;  // what the glyphs have in common
  CGVector rise_;     // in user space
  double unitAlongBaseline_;
};

}  // namespace quirela
