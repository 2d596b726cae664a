/*
 * Gives table rows their glyph geometry, either from the pages of a document or from earlier
 * lines, and then moves the finished lines out of the rows. The page join works through pointers
 * into the row vector, so that vector must neither grow nor be moved from until each page is
 * joined.
 */
#include "estimator/lines/LineBuilding.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "estimator/lines/PageGlyphJoin.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::LineBuilding {

namespace {

using DocumentStructureEstimator::DocumentFonts;

// In the order in which the pages first appear.
std::vector<std::vector<Row*>> groupedByPage(std::span<Row> rows) {
  // Pages 7, 3, 7 give two groups, the first with both rows of page 7. Within a group the rows
  // keep their table order.
  std::vector<std::vector<Row*>> groups;
  std::map<int64_t, size_t> groupOfPage;
  for (Row& row : rows) {
    const auto [entry, isNew] = groupOfPage.try_emplace(row.line.pageIndex, groups.size());
    if (isNew) groups.emplace_back();
    groups[entry->second].push_back(&row);
  }
  return groups;
}

// The rows of an unreadable page are still lines, as long as they name no glyphs.
void joinToPage(PageGlyphJoin::PageRows rows, PDFGlyphDocument& document, DocumentFonts& fonts) {
  const int64_t page = rows.front()->line.pageIndex;
  require(page < document.pageCount(), "no such page");
  if (const auto inventory = document.scan(page)) return PageGlyphJoin::join(rows, *inventory, fonts);
  require(std::ranges::all_of(rows, [](const Row* row) { return row->glyphs.empty(); }), "page cannot be read");
  // With an empty inventory no index from zero up exists, so the join also fails on a row whose
  // character lists still hold one.
  PageGlyphJoin::join(rows, PageGlyphInventory(), fonts);
}

// The ending must be spelt alike, not merely equivalent, since units go by position.
void inheritGeometry(const Line& source, Line& line) {
  if (source.pageIndex != line.pageIndex || !source.text.bytes().ends_with(line.text.bytes())) return;
  line.droppedGlyphs = source.droppedGlyphs;
  line.baseline = source.baseline;
  // The dropped glyphs and the baseline are taken over even if the units cannot be.
  if (!source.hasUnitForEveryPosition()) return;
  // Units are counted in UTF-16: if 5 positions remain of a source with 12, the last 5 units are
  // theirs.
  const auto kept = std::span(source.units).last(text::utf16Count(line.text));
  line.units.assign(kept.begin(), kept.end());
}

std::vector<Line> linesOf(std::vector<Row> rows) {
  std::vector<Line> lines;
  lines.reserve(rows.size());
  for (Row& row : rows) lines.push_back(std::move(row.line));
  return lines;
}

}  // namespace

std::vector<Line> joinedToPages(std::vector<Row> rows, PDFGlyphDocument& document) {
  DocumentFonts fonts;
  for (const auto& group : groupedByPage(rows)) joinToPage(group, document, fonts);
  return linesOf(std::move(rows));
}

std::vector<Line> restated(std::vector<Row> rows, std::span<const Line> sources) {
  for (Row& row : rows) {
    // Such a row keeps the geometry it came with.
    if (row.source == ReadingLineTable::noSource || row.source >= std::ssize(sources)) continue;
    inheritGeometry(sources[static_cast<size_t>(row.source)], row.line);
  }
  return linesOf(std::move(rows));
}

}  // namespace quirela::LineBuilding
