// Tells which rows of glyphs a side of a box cuts through: those whose line of text goes on just outside it.
//
// How near is near depends on the sizes of both the row and the glyph, which a file can choose so that every glyph is
// worth trying for every row. So rows are taken from small to large, and each glyph is entered once, when it comes
// within their reach: the cost is (rows + glyphs) × log, not rows × glyphs.
#pragma once

#include <span>
#include <vector>

namespace quirela::CutRows {

// Baselines make one row when they are this close, in units of the smaller size.
constexpr double rowTolerance = 0.2;

struct Row {
  double y;
  double size;
};

// A glyph beyond a side of the box.
struct Outsider {
  double y;
  double size;
  double end;  // the x of its end that faces the box
};

// For a left side at x = `side`; negate every x for a right one. `rows` ascend in y. Sets `isCut` for each row that
// has an outsider on its baseline, no further from the side than the row's size.
void mark(std::span<const Row> rows, double side, std::vector<Outsider> outsiders, std::vector<bool>& isCut);

}  // namespace quirela::CutRows
