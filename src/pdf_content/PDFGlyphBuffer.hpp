// The page-glyph buffer "QPG1". Little-endian, with G glyphs, R rules, P pictures and N fonts:
//
//   "QPG1", then 7 × int32   page index, truncated, G, reals per glyph, N, R, P
//   G × 9 float64            origin x, y, baseline dx, dy, advance, size, font, code, traits
//   (R + P) × 4 float64      x, y, width, height
//   N × 2 float64            above, below
//   N × uint8                fixed pitch
//   N × string               name
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdf_content/PageGlyphInventory.hpp"
#include "platform/Bytes.hpp"

namespace quirela::PDFGlyphBuffer {

// Lists the first `fontCount` fonts of the inventory, or all if it has fewer.
Bytes encode(int64_t pageIndex, const PageGlyphInventory& inventory, size_t fontCount);

}  // namespace quirela::PDFGlyphBuffer
