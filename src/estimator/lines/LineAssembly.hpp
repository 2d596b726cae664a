// Groups the glyphs of one page into lines by geometry alone. A line is a run of glyphs that the page draws one after
// another along one row; a run that has ended is never taken up again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "estimator/lines/WritingDirection.hpp"
#include "pdf_content/PageGlyphInventory.hpp"

namespace quirela::LineAssembly {

constexpr int32_t wordBreak = -1;

// A drop capital is at least twice the size of the text it opens.
constexpr double dropCapSizeRatio = 2.0;

struct Line {
  // Indices into the inventory in reading order, with `wordBreak` between words. The first entry is always a glyph.
  std::vector<int32_t> glyphs;
  CGRect box;
  double baseline = 0;  // across the direction; a multiple of a quarter point
  double size = 0;
  Direction direction = Direction::right;
  bool hasMixedBaselines = false;
  bool hasDropCap = false;

  bool operator==(const Line&) const = default;
};

// In the order in which the page draws them. Blank and clipped glyphs are in no line, every other glyph in one.
std::vector<Line> lines(const PageGlyphInventory& inventory);

// Moves each line that is one large initial to the front of the line it opens.
std::vector<Line> withDropCapsInFront(std::vector<Line> lines, std::span<const PageGlyph> glyphs);

}  // namespace quirela::LineAssembly
