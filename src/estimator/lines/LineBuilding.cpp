#include "estimator/lines/LineBuilding.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "estimator/lines/PageGlyphJoin.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::LineBuilding {

namespace {

// The ending must be spelt alike, not merely equivalent, since units go by position.
void inheritGeometry(const Line& source, Line& line) {
  if (source.pageIndex != line.pageIndex || !source.text.bytes().ends_with(line.text.bytes())) return;
  line.droppedGlyphs = source.droppedGlyphs;
  line.baseline = source.baseline;
  if (source.units.size() != text::utf16Count(source.text)) return;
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

std::vector<Line> restated(std::vector<Row> rows, std::span<const Line> sources) {
  for (Row& row : rows) {
    if (row.source == ReadingLineTable::noSource || row.source >= std::ssize(sources)) continue;
    inheritGeometry(sources[static_cast<size_t>(row.source)], row.line);
  }
  return linesOf(std::move(rows));
}

}  // namespace quirela::LineBuilding
