// A two-column page is read down the left column and then down the right. If its rows in reading order keep changing
// sides, it was read across.
#include <algorithm>
#include <map>
#include <string>

#include "document/TranslationUnitJoin.hpp"
#include "document/audit/Checks.hpp"
#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureAudit {
namespace {

using TranslationUnitJoin::PrintedRow;
using Rows = std::vector<PrintedRow>;

constexpr size_t minRowsPerColumn = 6;
// A row wider than this share of the text spans both columns, and a two-column page has few such rows.
constexpr double spanningWidthShare = 0.6;
constexpr double maxSpanningRowShare = 0.2;
constexpr size_t minCrossings = 4;
// One row on the other side, such as a page number, makes no second column.
constexpr size_t maxStrayRows = 1;
// The edges of the text when outlying rows are discounted.
constexpr double leftEdgePercentile = 0.05;
constexpr double rightEdgePercentile = 0.95;

struct ColumnSides {
  size_t left = 0;
  size_t right = 0;
  size_t spanning = 0;
  size_t crossings = 0;

  size_t lesserSide() const { return std::min(left, right); }
};

ColumnSides columnSides(const Rows& rows, double leftEdge, double rightEdge) {
  const double middle = (leftEdge + rightEdge) * 0.5;
  const double spanningWidth = (rightEdge - leftEdge) * spanningWidthShare;
  ColumnSides sides;
  std::optional<bool> wasLeft;
  for (const PrintedRow& row : rows) {
    if (row.width() > spanningWidth) {
      ++sides.spanning;
    } else if (const bool isLeft = row.right <= middle; isLeft || row.left >= middle) {
      ++(isLeft ? sides.left : sides.right);
      sides.crossings += wasLeft && *wasLeft != isLeft;
      wasLeft = isLeft;
    }
  }
  return sides;
}

// Absent when the page has too few rows to show two columns.
std::optional<ColumnSides> columnReading(const Rows& rows) {
  if (rows.size() < 2 * minRowsPerColumn) return std::nullopt;
  const double leftEdge = std::ranges::min(rows, {}, &PrintedRow::left).left;
  const double rightEdge = std::ranges::max(rows, {}, &PrintedRow::right).right;
  return rightEdge > leftEdge ? std::optional(columnSides(rows, leftEdge, rightEdge)) : std::nullopt;
}

bool showsTwoColumns(const ColumnSides& sides, const Rows& rows) {
  return sides.lesserSide() >= minRowsPerColumn &&
         static_cast<double>(sides.spanning) <= maxSpanningRowShare * static_cast<double>(rows.size());
}

// Interpolates between neighbouring ranks. There is at least one row.
double percentile(Rows rows, double PrintedRow::*edge, double fraction) {
  stableSortBy(rows, edge);
  const double position = fraction * static_cast<double>(rows.size() - 1);
  const auto lower = static_cast<size_t>(position);
  const size_t upper = std::min(lower + 1, rows.size() - 1);
  return rows[lower].*edge + (position - static_cast<double>(lower)) * (rows[upper].*edge - rows[lower].*edge);
}

bool formsOneColumn(const Rows& rows) {
  const auto sides = columnReading(rows);
  if (!sides || sides->lesserSide() > maxStrayRows) return false;
  const double leftEdge = percentile(rows, &PrintedRow::left, leftEdgePercentile);
  const double rightEdge = percentile(rows, &PrintedRow::right, rightEdgePercentile);
  return rightEdge <= leftEdge || columnSides(rows, leftEdge, rightEdge).lesserSide() <= maxStrayRows;
}

// A block's rows, and the blocks in turn, mostly stand on the page of the row before.
std::map<int64_t, Rows> textRowsByPage(const Subject& subject) {
  std::map<int64_t, Rows> rowsByPage;
  Rows blockRows;
  Rows* onPage = nullptr;
  int64_t page = 0;
  for (const BlockSummary* block : subject.ordered) {
    if (!isSetAsText(block->kind) || block->isHeld) continue;
    blockRows.clear();
    TranslationUnitJoin::addPrintedRows(block->quads, blockRows);
    for (const PrintedRow& row : blockRows) {
      if (!onPage || row.page != page) {
        page = row.page;
        onPage = &rowsByPage[page];
      }
      onPage->push_back(row);
    }
  }
  return rowsByPage;
}

}  // namespace

void findMisreadColumns(const Subject& subject, const PipelineDiagnostics& diagnostics, Findings& findings) {
  auto rowsByPage = textRowsByPage(subject);
  for (const auto& [page, rows] : rowsByPage) {
    const auto sides = columnReading(rows);
    if (sides && showsTwoColumns(*sides, rows) && sides->crossings >= minCrossings) {
      findings.push_back({Code::pageColumnMismatch, page, {}, Text("crossings " + std::to_string(sides->crossings))});
    }
  }
  for (const PageIndex pageIndex : diagnostics.resortedPages) {
    const int64_t page = pageIndex.number().value();
    if (formsOneColumn(rowsByPage[page])) findings.push_back({Code::pageResortedOneColumn, page});
  }
}

}  // namespace quirela::DocumentStructureAudit
