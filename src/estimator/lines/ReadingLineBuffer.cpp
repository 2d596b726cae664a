/*
 * Packs lines, and what the heuristics learned from them, into byte buffers for a host. Apart from
 * the one made by box, each buffer opens with a four-character tag, and numbers and counted lists
 * follow in a fixed order. units and unitsRange share writeUnits, so a row's block has the same
 * layout alone or in a range. A missing real is written as NaN, while pieces writes a missing id
 * as 0 and marks its absence by a clear flag bit.
 */
#include "estimator/lines/ReadingLineBuffer.hpp"

#include <limits>
#include <utility>

#include "quirela/lines.h"

namespace quirela::ReadingLineBuffer {

namespace {

using namespace DocumentStructureEstimator;

// Zero is a possible coordinate, so absence needs a value that no measurement has.
// ReadingLineTable reads a NaN baseline or band reach back as absent.
constexpr double absentReal = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t absentNumber = -1;

// Tag, row, unit count and reals per unit take four bytes each.
constexpr size_t unitsHeaderSize = 16;
constexpr size_t realsPerUnit = 5;
// Six measurements and the composing mark. The symbol follows them as a string and is not counted.
constexpr size_t realsPerDroppedGlyph = 7;

constexpr uint32_t inlineTailFlag = QUIRELA_PIECE_INLINE_TAIL;
constexpr uint32_t equationClusterFlag = QUIRELA_PIECE_EQUATION_CLUSTER;
constexpr uint32_t stackedRowFlag = QUIRELA_PIECE_STACKED_ROW;
constexpr uint32_t ownerRowFlag = QUIRELA_PIECE_OWNER_ROW;
constexpr uint32_t verbatimRunFlag = QUIRELA_PIECE_VERBATIM_RUN;

template <class Integers>
void writeCounted(const Integers& integers, ByteWriter& out) {
  out.int32(integers.size());
  for (const auto integer : integers) out.int32(integer);
}

// Must agree with what writeUnits writes: three units give 16 + 3 * 5 * 8 = 136 bytes.
size_t unitsSize(const Line& line) { return unitsHeaderSize + line.units.size() * realsPerUnit * sizeof(double); }

void writeUnits(int64_t row, const Line& line, ByteWriter& out) {
  out.bytes(asBytes("QLU1"));
  out.int32(row);
  out.int32(line.units.size());
  out.int32(realsPerUnit);
  for (const UnitGeometry& unit : line.units) {
    out.reals(unit.x0, unit.x1, unit.y, unit.size, unit.faceCode());
  }
}

// For the four ids a bit records presence and not the value, so an id of 0 still sets its bit.
uint32_t pieceFlags(const Line& line) {
  return (line.isInlineTail ? inlineTailFlag : 0) | (line.equationCluster ? equationClusterFlag : 0) |
         (line.stackedRow ? stackedRowFlag : 0) | (line.ownerRow ? ownerRowFlag : 0) |
         (line.verbatimRun ? verbatimRunFlag : 0);
}

}  // namespace

Bytes units(int32_t row, const Line& line) {
  ByteWriter out({}, unitsSize(line));
  writeUnits(row, line, out);
  return std::move(out).take();
}

Bytes unitsRange(int32_t first, std::span<const Line> lines) {
  size_t size = unitsHeaderSize;
  for (const Line& line : lines) size += unitsSize(line);
  ByteWriter out("QLV1", size);
  out.int32(first);
  out.int32(lines.size());
  // The counter is 64 bits wide because it also steps past the last row: after row 2147483647 an
  // int32_t would overflow.
  for (int64_t row = first; const Line& line : lines) writeUnits(row++, line, out);
  return std::move(out).take();
}

Bytes box(const Line& line) {
  const CGRect rect = CoordinateMapper::pdfRect(line.quad).rect;
  ByteWriter out;
  out.reals(rect.minX(), rect.minY(), rect.maxX(), rect.maxY(), line.baseline.value_or(absentReal));
  return std::move(out).take();
}

Bytes dropped(int32_t row, const Line& line) {
  ByteWriter out("QLD1");
  out.int32(row);
  out.int32(line.droppedGlyphs.size());
  out.int32(realsPerDroppedGlyph);
  for (const DroppedGlyph& glyph : line.droppedGlyphs) {
    out.reals(glyph.middle.x, glyph.middle.y, glyph.advance, glyph.size, glyph.above, glyph.below);
    // Sent as a real, the mark's code completes the seven reals that come before the symbol.
    out.float64(glyph.composes ? static_cast<int32_t>(*glyph.composes) : QUIRELA_MARK_NONE);
    if (glyph.symbol) {
      out.string(glyph.symbol->bytes());
    } else {
      // Stands where a string has its length, so a missing symbol differs from an empty one.
      out.int32(absentNumber);
    }
  }
  return std::move(out).take();
}

Bytes rowList(std::span<const size_t> rows) {
  ByteWriter out("QLI1");
  writeCounted(rows, out);
  return std::move(out).take();
}

Bytes bands(const MarginBands& bands, std::span<const Line> lines) {
  ByteWriter out("QLB1");
  out.reals(bands.head.value_or(absentReal), bands.foot.value_or(absentReal));
  writeCounted(bands.headPages, out);
  writeCounted(bands.footPages, out);
  out.int32(bands.rows.size());
  for (const MarginBands::Row& row : bands.rows) {
    out.float64(row.top);
    out.int32(row.pages);
    out.int32(row.atHead ? 1 : 0);
    out.string(row.text.bytes());
  }
  out.int32(lines.size());
  for (const Line& line : lines) {
    // Both halves become NaN together, since the table decoder refuses a reach with only one.
    const BandReach reach = line.bandReach.value_or(BandReach{absentReal, absentReal});
    out.reals(reach.head, reach.foot);
  }
  return std::move(out).take();
}

Bytes pieces(std::span<const Line> lines) {
  ByteWriter out("QLP1");
  out.int32(lines.size());
  for (const Line& line : lines) {
    out.reals(line.columnIndent, line.columnWidth);
    out.int32(pieceFlags(line));
    out.int32(line.equationCluster.value_or(0));
    out.int32(line.stackedRow.value_or(0));
    out.int32(line.ownerRow.value_or(0));
    out.int64(line.verbatimRun.value_or(0));
  }
  return std::move(out).take();
}

Bytes spacing(const RowSpacing& spacing) {
  ByteWriter out("QLS1");
  out.int32(spacing.usualGaps().size());
  for (const auto& [size, gap] : spacing.usualGaps()) out.reals(size, gap);
  return std::move(out).take();
}

}  // namespace quirela::ReadingLineBuffer
