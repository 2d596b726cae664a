// The driver of the pass: it frames the columns, from left to right, and takes each through the stages.
#include "estimator/heuristics/EquationClusters.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "estimator/heuristics/ClusterGrowth.hpp"
#include "estimator/heuristics/ColumnEdges.hpp"
#include "estimator/heuristics/EquationClusterPass.hpp"
#include "estimator/heuristics/OrphanedPieces.hpp"
#include "estimator/heuristics/ProseRows.hpp"
#include "estimator/heuristics/PseudoCodeListings.hpp"
#include "estimator/heuristics/RowPieces.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

constexpr size_t fewestLines = 3;
constexpr double marginZoneShare = 0.06;

// In points.
constexpr double narrowestContent = 100;
constexpr double narrowestColumn = 60;
constexpr double leastEdgeDistance = 20;
constexpr double assumedGutter = 12;

// How the lines of a page group divide into columns.
struct PageLayout {
  double pageRight = 0;
  double contentWidth = 0;
  std::vector<double> edges;  // ascending, never empty
};

std::optional<PageLayout> layoutOf(std::span<const Line> lines) {
  if (lines.size() < fewestLines) return std::nullopt;
  double pageLeft = lines.front().left();
  double pageRight = lines.front().right();
  for (const Line& line : lines) {
    pageLeft = std::min(pageLeft, line.left());
    pageRight = std::max(pageRight, line.right());
  }
  const double contentWidth = pageRight - pageLeft;
  if (!(contentWidth > narrowestContent)) return std::nullopt;
  std::vector<double> edges = columnEdges(lines, contentWidth);
  if (edges.empty()) return std::nullopt;
  return PageLayout{pageRight, contentWidth, std::move(edges)};
}

// A line belongs to the rightmost edge that it does not start left of, or else to the first.
std::vector<std::vector<size_t>> linesByColumn(std::span<const Line> lines, std::span<const double> edges) {
  std::vector<std::vector<size_t>> columns(edges.size());
  for (size_t index = 0; index < lines.size(); ++index) {
    size_t column = edges.size() - 1;
    while (column > 0 && !(edges[column] <= lines[index].left() + columnEdgeSlack)) --column;
    columns[column].push_back(index);
  }
  return columns;
}

double columnRight(double edge, const PageLayout& layout, std::span<const Line> lines) {
  const auto next = std::ranges::find_if(layout.edges, [&](double other) { return other > edge + leastEdgeDistance; });
  const bool isLast = next == layout.edges.end();
  std::vector<double> rights;
  for (const Line& line : lines) {
    const bool startsInColumn =
        line.left() >= edge - columnEdgeSlack && (isLast || line.left() < *next - leastEdgeDistance);
    if (startsInColumn && line.width() >= narrowestColumnShare * layout.contentWidth) rights.push_back(line.right());
  }
  return votedRightEdge(rights).value_or(isLast ? layout.pageRight : *next - assumedGutter);
}

// Tells the lines of their column; absent, with the lines untouched, for a column too narrow to be one.
std::optional<EquationClusterColumn> frame(double edge, std::vector<size_t> columnLines, const PageLayout& layout,
                                           std::span<Line> lines) {
  EquationClusterColumn column{
      .left = edge, .right = columnRight(edge, layout, lines), .members = std::move(columnLines)};
  if (!(column.width() > narrowestColumn)) return std::nullopt;
  for (const size_t index : column.members) {
    lines[index].columnIndent = column.indentOf(lines[index]);
    lines[index].columnWidth = column.width();
  }
  return column;
}

// Neither the listings that the lines arrive with nor those found here take part in what follows.
void takeOutListings(EquationClusterPass& pass, EquationClusterColumn& column) {
  const auto isInListing = [&](size_t index) { return pass.lines[index].verbatimRun.has_value(); };
  std::erase_if(column.members, isInListing);
  column.bands = pseudoCodeBands(column.members, pass.lines, pass.bodySize);
  markPseudoCodeListings(pass, column.bands, column.members);
  std::erase_if(column.members, isInListing);
}

void clusterColumn(EquationClusterPass& pass, EquationClusterColumn column) {
  takeOutListings(pass, column);
  column.byCenter = HeightIndex(pass.lines, column.members, [](const Line& line) { return line.centerY(); });

  // What belongs to a row of prose is no display.
  const ProseRows prose = proseRows(pass, column);
  flagTailsOfBodyRows(pass, column);
  for (const size_t owner : prose.owners) flagTailsOfRow(pass, owner, column, prose.rowHeads.contains(owner));

  const DisplayStarts starts{.edgeStarts = edgeStarts(pass, column, prose.continuing, prose.rowHeads),
                             .rowStarts = numberedRowStarts(pass, column)};
  clusterFragments(pass, column, starts);
  stackOrphans(pass, column, prose);
}

}  // namespace

void markEquationClusters(std::span<Line> lines, double bodySize, int64_t& nextClusterID) {
  const auto layout = layoutOf(lines);
  if (!layout) return;

  EquationClusterPass pass{.lines = lines,
                           .facts = LineFacts(lines),
                           .bodySize = bodySize,
                           .margin = marginZoneShare * lines.front().pageHeight,
                           .nextClusterID = nextClusterID,
                           .tailOwner = std::vector<std::optional<size_t>>(lines.size())};
  auto columnLines = linesByColumn(lines, layout->edges);
  for (size_t number = 0; number < columnLines.size(); ++number) {
    auto column = frame(layout->edges[number], std::move(columnLines[number]), *layout, lines);
    if (column) clusterColumn(pass, std::move(*column));
  }
  nextClusterID = pass.nextClusterID;
}

}  // namespace quirela::DocumentStructureEstimator
