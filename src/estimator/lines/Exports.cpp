// The C boundary of line assembly and of the lines handles. A snapshot taken in an expression lives to its end, so a
// handle that another thread closes meanwhile does no harm.
#include <algorithm>
#include <cmath>
#include <utility>

#include "estimator/lines/LineAssemblyBuffer.hpp"
#include "estimator/lines/LineBuilding.hpp"
#include "estimator/lines/ReadingLineBuffer.hpp"
#include "estimator/lines/ReadingLineHandles.hpp"
#include "estimator/lines/ReadingLinePasses.hpp"
#include "estimator/lines/ReadingLinePredicate.hpp"
#include "platform/ExportFrame.hpp"
#include "quirela/lines.h"

using namespace quirela;
using ReadingLineArgs::lineAt;
using ReadingLineHandles::Lines;
using ReadingLineHandles::snapshot;

namespace {

// Shared ownership keeps the document usable even if its handle is closed while the caller still
// works on it. Call it inside an export lambda, as both callers do, so that a failed `require` is
// raised within the frame.
std::shared_ptr<PDFGlyphDocument> openDocument(int64_t pdf) {
  auto document = PDFGlyphHandles::document(pdf);
  require(document != nullptr, "unknown PDF handle");
  return document;
}

std::vector<ReadingLineTable::Row> rowsIn(const uint8_t* table, int32_t length) {
  return ReadingLineTable::decode(asBytes(requiredNonEmpty(table, length)));
}

}  // namespace

uint8_t* quirela_lines_assemble(int64_t pdf, int32_t page, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    // The document is held only until the end of this statement; everything after it works from
    // the inventory alone.
    const auto inventory = openDocument(pdf)->scan(page);
    require(inventory != nullptr, "page cannot be read");
    return LineAssemblyBuffer::encode(page, inventory->truncated, LineAssembly::lines(*inventory));
  });
}

int64_t quirela_lines_open(int64_t pdf, int32_t page, const uint8_t* table, int32_t length) {
  return exportHandle([&] {
    // Held in a variable because the join below reads from the document; an unknown handle also
    // fails here, before the table is decoded.
    const auto document = openDocument(pdf);
    auto rows = rowsIn(table, length);
    // A negative page keeps the rows of the whole table. Otherwise the others go before the join:
    // of rows on pages 0, 0 and 1, page 1 leaves one row to be joined.
    if (page >= 0) std::erase_if(rows, [&](const auto& row) { return row.line.pageIndex != page; });
    return ReadingLineHandles::add(LineBuilding::joinedToPages(std::move(rows), *document));
  });
}

int64_t quirela_lines_restate(int64_t source, const uint8_t* table, int32_t length) {
  return exportHandle([&] {
    // Source 0 means that there are no earlier lines, and an empty set takes their place. The
    // source is only read; the restated lines get a handle of their own.
    const auto sources = source == 0 ? std::make_shared<const Lines>() : snapshot(source);
    return ReadingLineHandles::add(LineBuilding::restated(rowsIn(table, length), *sources));
  });
}

int32_t quirela_lines_count(int64_t handle) {
  // Capped before the cast, so that 2^31 lines would give 2147483647 and not a negative count.
  return exportInteger([&] { return static_cast<int32_t>(std::min<size_t>(snapshot(handle)->size(), INT32_MAX)); });
}

void quirela_lines_close(int64_t handle) {
  exportVoid([&] { ReadingLineHandles::table().remove(handle); });
}

uint8_t* quirela_lines_units(int64_t handle, int32_t row, int32_t* outLen) {
  // Lookup and encoding stay in one expression: a line kept past it could outlive the snapshot it
  // was taken from.
  return exportBytes(outLen, [&] { return ReadingLineBuffer::units(row, lineAt(row, *snapshot(handle))); });
}

uint8_t* quirela_lines_units_range(int64_t handle, int32_t first, int32_t count, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    return ReadingLineBuffer::unitsRange(first, ReadingLineArgs::lineRange(first, count, *snapshot(handle)));
  });
}

uint8_t* quirela_lines_box(int64_t handle, int32_t row, int32_t* outLen) {
  return exportBytes(outLen, [&] { return ReadingLineBuffer::box(lineAt(row, *snapshot(handle))); });
}

uint8_t* quirela_lines_dropped(int64_t handle, int32_t row, int32_t* outLen) {
  return exportBytes(outLen, [&] { return ReadingLineBuffer::dropped(row, lineAt(row, *snapshot(handle))); });
}

int32_t quirela_lines_call(int64_t handle, int32_t predicate, const int32_t* args, int32_t count) {
  return exportInteger([&] {
    // Snapshot and converted arguments are temporaries of this expression, so the answer must be a
    // plain number before it ends.
    return yesOrNo({ReadingLinePredicate{predicate}, *snapshot(handle), numbersIn(args, count)}) ? 1 : 0;
  });
}

double quirela_lines_call_f64(int64_t handle, int32_t predicate, const int32_t* args, int32_t count,
                              const double* reals, int32_t realCount) {
  return exportReal([&] {
    return number(
        {ReadingLinePredicate{predicate}, *snapshot(handle), numbersIn(args, count), numbersIn(reals, realCount)});
  });
}

uint8_t* quirela_lines_call_rows(int64_t handle, int32_t predicate, const int32_t* args, int32_t count,
                                 int32_t* outLen) {
  return exportBytes(outLen, [&] {
    // The inner `rowList` answers the predicate, the outer one encodes that answer while the
    // snapshot still lives.
    return ReadingLineBuffer::rowList(
        rowList({ReadingLinePredicate{predicate}, *snapshot(handle), numbersIn(args, count)}));
  });
}

uint8_t* quirela_lines_spacing(int64_t handle, const int32_t* codes, int32_t count, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    // One snapshot serves both the roles and the spacing, so the two cannot see different states
    // of the handle.
    const auto lines = snapshot(handle);
    const auto roleCodes = numbersIn(codes, count);
    // The codes are read twice, once for each line's role and once for whether it is in a
    // reference list.
    return ReadingLineBuffer::spacing(
        {*lines, ReadingLineArgs::roles(roleCodes, *lines), ReadingLineArgs::inReferenceList(roleCodes)});
  });
}

uint8_t* quirela_lines_learn_bands(int64_t handle, const int32_t* args, int32_t count, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    // The pass changes the lines, so it runs inside the table's `update` and not on a snapshot.
    // The pages are worked out before `learnBands` is entered, so bad arguments fail before it
    // changes anything.
    return ReadingLineHandles::table().update(handle, [&](Lines& lines) {
      const auto bands = ReadingLinePasses::learnBands(lines, ReadingLineArgs::pages(numbersIn(args, count), lines));
      return ReadingLineBuffer::bands(bands, lines);
    });
  });
}

uint8_t* quirela_lines_mark_pieces(int64_t handle, const int32_t* args, int32_t count, double bodySize,
                                   int32_t* outLen) {
  return exportBytes(outLen, [&] {
    // Checked ahead of `update`, so NaN or infinity fails before the lines are touched; zero and
    // negative sizes pass this test.
    require(std::isfinite(bodySize), "body size is not finite");
    return ReadingLineHandles::table().update(handle, [&](Lines& lines) {
      ReadingLinePasses::markPieces(lines, ReadingLineArgs::pages(numbersIn(args, count), lines), bodySize);
      // `markPieces` leaves its result in the lines themselves, so encoding has to follow it, and
      // it is given all lines, not just those of the pages asked for.
      return ReadingLineBuffer::pieces(lines);
    });
  });
}
