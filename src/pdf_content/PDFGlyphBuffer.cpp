/*
 * Writes one page's inventory into a flat buffer. encode computes the exact size first, then
 * writes the header, whose counts tell a reader where each later run begins, and then the runs in
 * their fixed order. A change to any run has to be matched in encodedSize and in the layout that
 * the header file describes.
 */
#include "pdf_content/PDFGlyphBuffer.hpp"

#include <algorithm>
#include <span>

#include "quirela/pdf.h"

namespace quirela::PDFGlyphBuffer {
namespace {

// The 4 bytes of "QPG1" and 7 int32 values: 4 + 7 × 4 = 32.
constexpr size_t headerSize = 32;

// The traits are the host's codes.
using Trait = PageGlyph::Traits;
// Traits are written as raw values, so a code that differed from the host's would be misread
// there. These checks stop the build instead.
static_assert(static_cast<int>(Trait::invisible) == QUIRELA_GLYPH_INVISIBLE);
static_assert(static_cast<int>(Trait::inForm) == QUIRELA_GLYPH_IN_FORM);
static_assert(static_cast<int>(Trait::clipped) == QUIRELA_GLYPH_CLIPPED);
static_assert(static_cast<int>(Trait::blank) == QUIRELA_GLYPH_BLANK);
static_assert(static_cast<int>(Trait::guessedWidth) == QUIRELA_GLYPH_GUESSED_WIDTH);
static_assert(static_cast<int>(Trait::hiddenByActualText) == QUIRELA_GLYPH_HIDDEN_BY_ACTUAL_TEXT);
static_assert(static_cast<int>(Trait::clipOnly) == QUIRELA_GLYPH_CLIP_ONLY);
static_assert(static_cast<int>(Trait::inArtifact) == QUIRELA_GLYPH_IN_ARTIFACT);
// Has to equal the number of values that encode writes per glyph, as it goes into the header too.
constexpr size_t realsPerGlyph = 9;
constexpr size_t rectangleSize = 4 * sizeof(double);
// The extent, the fixed-pitch flag and the length of the name.
constexpr size_t fixedFontSize = 2 * sizeof(double) + 1 + sizeof(uint32_t);

// For 2 glyphs, 1 rule, no pictures and one font with a 4-byte name: 32 + 2 × 72 + 32 + (21 + 4) =
// 233 bytes.
size_t encodedSize(const PageGlyphInventory& inventory, std::span<const Text> fonts) {
  size_t size = headerSize + inventory.glyphs.size() * realsPerGlyph * sizeof(double) +
                (inventory.rules.size() + inventory.pictures.size()) * rectangleSize;
  for (const Text& name : fonts) size += fixedFontSize + name.byteCount();
  return size;
}

void writeRectangles(ByteWriter& writer, std::span<const CGRect> rectangles) {
  for (const auto& [origin, size] : rectangles) writer.reals(origin.x, origin.y, size.width, size.height);
}

}  // namespace

Bytes encode(int64_t pageIndex, const PageGlyphInventory& inventory, size_t fontCount) {
  // The cap is needed because first() must not be asked for more elements than the span has.
  const auto fonts = std::span(inventory.fonts).first(std::min(fontCount, inventory.fonts.size()));
  ByteWriter writer("QPG1", encodedSize(inventory, fonts));
  writer.int32(pageIndex);
  writer.int32(inventory.truncated);
  writer.int32(inventory.glyphs.size());
  writer.int32(realsPerGlyph);
  writer.int32(fonts.size());
  writer.int32(inventory.rules.size());
  writer.int32(inventory.pictures.size());
  for (const PageGlyph& glyph : inventory.glyphs) {
    writer.reals(glyph.origin.x, glyph.origin.y, glyph.baseline.dx, glyph.baseline.dy, glyph.advance, glyph.size,
                 glyph.font, glyph.code, glyph.traits.rawValue);
  }
  // Rules and pictures look alike in the buffer; only the count of rules in the header separates
  // them.
  writeRectangles(writer, inventory.rules);
  writeRectangles(writer, inventory.pictures);
  for (size_t font = 0; font < fonts.size(); ++font) {
    const auto [above, below] = inventory.fontExtent(font);
    writer.reals(above, below);
  }
  for (size_t font = 0; font < fonts.size(); ++font) writer.uint8(inventory.isFixedPitch(font));
  // Names come last because their lengths vary: all runs before them have offsets that follow from
  // the header's counts.
  for (const Text& name : fonts) writer.string(name.bytes());
  return std::move(writer).take();
}

}  // namespace quirela::PDFGlyphBuffer
