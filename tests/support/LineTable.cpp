/*
 * Serializes estimator lines into the binary table and builds the list of row groups that goes
 * with it. `lineTable` first collects the font names, since rows refer to them by index, then
 * writes each row into a frame of its own from the part writers below. The order of the writes is
 * the format, so a field that moves shifts those after it. Absent values are written as -1, as NaN
 * or as a cleared flag, depending on the field.
 */
#include "support/LineTable.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace quirela::test {

namespace {

using namespace DocumentStructureEstimator;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The first member is bit 0.
uint32_t flags(std::initializer_list<bool> members) {
  uint32_t word = 0;
  // Bits follow the order of the list: {true, false, true} gives 1 + 4 = 5. Inserting a member
  // anywhere but at the end renumbers those after it.
  for (int bit = 0; const bool member : members) word |= uint32_t{member} << bit++;
  return word;
}

void writeIndices(std::span<const int32_t> indices, ByteWriter& out) {
  out.int32(indices.size());
  for (const int32_t index : indices) out.int32(index);
}

void writeOptional(const std::optional<Text>& text, ByteWriter& out) {
  // An absent text is written as -1; one that is present but empty still takes the string branch.
  text ? out.string(text->bytes()) : out.int32(-1);
}

void writeHead(const TableRow& row, std::span<const std::string_view> fonts, ByteWriter& out) {
  const Line& line = row.line;
  const auto font = std::ranges::find(fonts, line.fontName.text().bytes());
  out.int32(line.pageIndex);
  out.int32(flags({line.isBold}));
  // -1 marks a line without a font name, because `lineTable` leaves empty names out of the list.
  out.int32(font == fonts.end() ? -1 : font - fonts.begin());
  out.int32(line.startCharacterIndex);
  out.reals(line.pageHeight, line.left(), line.bottom(), line.right(), line.top(), line.fontSize);
  out.string(line.text.bytes());
  writeIndices(row.glyphs, out);
}

void writeEstimatorState(const TableRow& row, ByteWriter& out) {
  const Line& line = row.line;
  out.int32(row.source);
  out.int32(line.significantSizes.size());
  for (const double size : line.significantSizes) out.float64(size);
  out.int32(flags({line.isInlineTail}));
  out.reals(line.columnWidth, line.columnIndent);
  out.int32(line.furniture ? static_cast<int>(*line.furniture) : -1);
  writeOptional(line.marginNumbers, out);
  out.int32(line.units.size());
  for (const UnitGeometry& unit : line.units) {
    out.reals(unit.x0, unit.x1, unit.y, unit.size, unit.faceCode());
  }
}

void writeBandReach(const Line& line, ByteWriter& out) {
  // A line without a reach still writes both numbers, as NaN, so the part keeps its length.
  const BandReach reach = line.bandReach.value_or(BandReach{nan, nan});
  out.reals(reach.head, reach.foot);
  out.int32(flags({line.sideways}));
}

void writeScriptRuns(std::span<const ScriptRun> runs, ByteWriter& out) {
  out.int32(runs.size());
  for (const ScriptRun& run : runs) {
    out.int32(run.textOffset);
    out.int32(run.utf16Length);
    // The kind takes the low two bits, and the two leading false members keep them free. Kind 1 on
    // an attached run of normal size gives 1 | 4 = 5. A kind above 3 would run into the flags.
    out.int32(static_cast<uint32_t>(run.kind) | flags({false, false, run.isAttached, run.exceedsScriptSize}));
  }
}

void writeDisplayState(const TableRow& row, ByteWriter& out) {
  const Line& line = row.line;
  out.float64(line.mathFontRatio);
  // The flags tell which ids are present, since an absent id is written as 0 below and could not
  // be told from a real 0.
  out.int32(flags({line.equationCluster.has_value(), line.stackedRow.has_value(), line.ownerRow.has_value(),
                   line.verbatimRun.has_value()}));
  for (const auto& id : {line.equationCluster, line.stackedRow, line.ownerRow}) out.int32(id.value_or(0));
  out.int64(line.verbatimRun.value_or(0));
  out.float64(line.baseline.value_or(nan));
  line.scriptRuns ? writeScriptRuns(*line.scriptRuns, out) : out.int32(-1);
  out.int32(line.droppedGlyphs.size());
  for (const DroppedGlyph& glyph : line.droppedGlyphs) {
    out.reals(glyph.middle.x, glyph.middle.y, glyph.advance, glyph.size, glyph.above, glyph.below);
    out.int32(glyph.composes ? static_cast<int>(*glyph.composes) : -1);
    out.int32(flags({glyph.isSetAccent}));
    out.int32(glyph.mark);
    writeOptional(glyph.symbol, out);
  }
  writeIndices(row.otherCharacters, out);
}

}  // namespace

std::string lineTable(const std::vector<TableRow>& rows, RowPart last) {
  // Names are listed once, in order of first use, and a row's font number is its place here. The
  // views point into `rows`, which outlives them.
  std::vector<std::string_view> fonts;
  for (const TableRow& row : rows) {
    const std::string_view name = row.line.fontName.text().bytes();
    if (!name.empty() && std::ranges::count(fonts, name) == 0) fonts.push_back(name);
  }

  ByteWriter table("QLT1");
  table.int32(1);
  table.int32(rows.size());
  table.int32(fonts.size());
  for (const std::string_view name : fonts) table.string(name);
  for (const TableRow& row : rows) {
    // Each row is built apart and then added as one string.
    ByteWriter frame;
    writeHead(row, fonts, frame);
    // The comparisons rely on the order of `RowPart`: a row that ends with `estimatorState` holds
    // the head, the characters and that part, and nothing later.
    if (last >= RowPart::characters) writeIndices(row.characters, frame);
    if (last >= RowPart::estimatorState) writeEstimatorState(row, frame);
    if (last >= RowPart::bandReach) writeBandReach(row.line, frame);
    if (last >= RowPart::displayState) writeDisplayState(row, frame);
    table.string(asChars(std::move(frame).take()));
  }
  return std::string(asChars(std::move(table).take()));
}

std::vector<TableRow> rowsOf(std::span<const Line> lines) {
  std::vector<TableRow> rows;
  rows.reserve(lines.size());
  for (const Line& line : lines) rows.push_back({line});
  return rows;
}

std::vector<int32_t> pageGroups(std::span<const TableRow> rows) {
  // The list holds the number of groups, then for each group its row count and its row indices.
  // Rows on pages 0, 0, 1 give 2, 2, 0, 1, 1, 2; no rows give a single 0. A page that comes back
  // after another one opens a new group.
  std::vector<int32_t> list{0};
  size_t groupStart = 0;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (row == 0 || rows[row].line.pageIndex != rows[row - 1].line.pageIndex) {
      ++list.front();
      // Kept as an index because `push_back` may move the list's storage.
      groupStart = list.size();
      list.push_back(0);
    }
    ++list[groupStart];
    list.push_back(static_cast<int32_t>(row));
  }
  return list;
}

}  // namespace quirela::test
