// What the stages of the equation-cluster pass share: the page, and the column that they are working on. A line is
// named by its position in the page group, and every verdict is written into the lines themselves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "estimator/Line.hpp"
#include "estimator/heuristics/HeightIndex.hpp"
#include "estimator/heuristics/LineFacts.hpp"
#include "estimator/heuristics/PseudoCode.hpp"

namespace quirela::DocumentStructureEstimator {

// A line may start this many points left of its column's edge.
constexpr double columnEdgeSlack = 3;

struct EquationClusterColumn {
  double left = 0;
  double right = 0;
  std::vector<PseudoCodeBand> bands;
  std::vector<size_t> members;  // ascending; no line of a listing is among them
  HeightIndex byCenter;         // the members, by `centerY`

  double width() const { return right - left; }
  double indentOf(const Line& line) const { return line.left() - left; }
};

struct EquationClusterPass {
  using Column = EquationClusterColumn;

  std::span<Line> lines;
  LineFacts facts;
  double bodySize = 0;
  double margin = 0;  // the depth of the page's head zone and of its foot zone
  int64_t nextClusterID = 0;
  std::vector<std::optional<size_t>> tailOwner;  // for each piece, the row that claimed it
  int64_t pseudoCodeListings = 0;

  // A display is indented by at least this much; the first line of a paragraph by less.
  double displayIndent() const {
    constexpr double displayIndentEms = 1.5;
    return displayIndentEms * bodySize;
  }

  // How far a line may be from an edge of its column and still count as being at it.
  double edgeTolerance() const {
    constexpr double edgeToleranceEms = 0.3;
    return edgeToleranceEms * bodySize;
  }

  bool startsLikeText(const Line& line, const Column& column) const { return column.indentOf(line) < displayIndent(); }
  bool startsAtEdge(const Line& line, const Column& column) const {
    return std::abs(column.indentOf(line)) <= edgeTolerance();
  }
  bool isClearOfMargins(const Line& line) const {
    return line.top() < line.pageHeight - margin && line.bottom() > margin;
  }

  // An indented, narrow line that no stacked row, listing, caption, heading or page margin accounts for.
  bool isLoosePiece(size_t index, const Column& column, double leastIndent) const;

  // Where and how the line is set allows it to be a part of a display, whatever its words.
  bool fragmentShape(size_t index, const Column& column) const { return isLoosePiece(index, column, displayIndent()); }

  // Records in the lines, for the reading order, that `piece` belongs to the row `owner`.
  void nameOwner(size_t piece, size_t owner) {
    lines[piece].ownerRow = lines[owner].ownerRow = static_cast<int64_t>(owner);
  }
};

}  // namespace quirela::DocumentStructureEstimator
