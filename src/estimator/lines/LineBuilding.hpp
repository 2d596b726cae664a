// The two ways from the rows of a line table to the lines of a handle.
#pragma once

#include <span>
#include <vector>

#include "estimator/Line.hpp"
#include "estimator/lines/ReadingLineTable.hpp"
#include "pdf_content/PDFGlyphDocument.hpp"

namespace quirela::LineBuilding {

using DocumentStructureEstimator::Line;
using ReadingLineTable::Row;

// Joins each row to the glyphs of its page. Fails when a row names a page or a glyph that the document does not have.
std::vector<Line> joinedToPages(std::vector<Row> rows, PDFGlyphDocument& document);

// Needs no document: a row that keeps the end of a source line's text inherits that line's glyph geometry.
std::vector<Line> restated(std::vector<Row> rows, std::span<const Line> sources);

}  // namespace quirela::LineBuilding
