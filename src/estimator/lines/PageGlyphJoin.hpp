// The host's rows carry text and the page's inventory carries placed glyphs. The join ties the two together for one
// page, and finds the glyphs that the page draws but no text accounts for: mostly symbols, accents and marks that the
// host's text extraction lost.
#pragma once

#include <span>
#include <vector>

#include "estimator/DocumentFonts.hpp"
#include "estimator/Line.hpp"
#include "estimator/lines/ReadingLineTable.hpp"
#include "pdf_content/PageGlyphInventory.hpp"

namespace quirela::PageGlyphJoin {

// The rows of one page, in table order.
using PageRows = std::span<ReadingLineTable::Row* const>;

// Gives each row's line the units, dropped glyphs and baseline that the page's glyphs show, in place of those the row
// carried. The lines stay as they are when the join cannot be trusted: when the inventory is truncated, or no row names
// a glyph. Fails when a row names a glyph that the page does not have. `fonts` is kept from page to page of one
// document.
void join(PageRows rows, const PageGlyphInventory& inventory, DocumentStructureEstimator::DocumentFonts& fonts);

// For each row, the glyphs in or beside it that no row accounts for. The rows name only glyphs that the page has.
std::vector<std::vector<DocumentStructureEstimator::DroppedGlyph>> droppedGlyphsByLine(
    PageRows rows, const PageGlyphInventory& inventory, const DocumentStructureEstimator::DocumentFonts& fonts);

}  // namespace quirela::PageGlyphJoin
