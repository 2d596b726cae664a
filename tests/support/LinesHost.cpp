#include "support/LinesHost.hpp"

#include <span>

#include "estimator/TexMathCodes.hpp"
#include "platform/text/Operations.hpp"
#include "support/PdfBuilder.hpp"

namespace quirela::test {

namespace {

ByteReader readerOf(const std::string& buffer, std::string_view magic) {
  ByteReader in(asBytes(buffer));
  in.expectMagic(magic);
  return in;
}

}  // namespace

std::vector<PieceMarks> markPieces(int64_t lines, const Numbers& groups, double bodySize) {
  const std::string buffer = call(quirela_lines_mark_pieces, lines, groups, bodySize);
  ByteReader in = readerOf(buffer, "QLP1");
  std::vector<PieceMarks> all(in.uint32());
  for (PieceMarks& marks : all) {
    marks = {in.float64(), in.float64()};
    const uint32_t flags = in.uint32();
    const auto ifFlagged = [&](uint32_t flag, int64_t id) { return flags & flag ? std::optional(id) : std::nullopt; };
    marks.isInlineTail = (flags & 1) != 0;
    marks.equationCluster = ifFlagged(2, in.int32());
    marks.stackedRow = ifFlagged(4, in.int32());
    marks.ownerRow = ifFlagged(8, in.int32());
    marks.verbatimRun = ifFlagged(16, in.int64());
  }
  require(in.atEnd(), "bytes after the last record");
  return all;
}

std::optional<Numbers> askRows(int64_t lines, int32_t predicate, const Numbers& args) {
  const auto buffer = tryCall(quirela_lines_call_rows, lines, predicate, args);
  if (!buffer) return std::nullopt;
  ByteReader in = readerOf(*buffer, "QLI1");
  Numbers rows(in.uint32());
  for (int32_t& row : rows) row = in.int32();
  require(in.atEnd(), "bytes after the last row");
  return rows;
}

}  // namespace quirela::test
