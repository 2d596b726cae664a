// The handles, their read-outs and the frame of the passes, through the C boundary.
#include <gmock/gmock.h>

#include <cmath>
#include <thread>

#include "support/LineBuilder.hpp"
#include "support/LinesHost.hpp"

namespace quirela {
namespace {

using namespace DocumentStructureEstimator;
using namespace test;

// A buffer spelt out: texts as they are, and numbers in the width of their type.
template <class... Parts>
std::string buffer(const Parts&... parts) {
  // Numbers are copied byte for byte in the machine's own order, so the type of a literal matters:
  // 700.0 writes eight bytes and 700 four. Zero bytes must come in a std::string, because a
  // character pointer ends at the first one.
  const auto bytesOf = []<class Part>(const Part& part) {
    if constexpr (std::is_arithmetic_v<Part>) {
      return std::string(reinterpret_cast<const char*>(&part), sizeof part);
    } else {
      return std::string(part);
    }
  };
  return (bytesOf(parts) + ...);
}

// Expected buffers are compared as bytes, so a NaN can match here although it never equals itself
// as a number.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

int64_t restate(const std::vector<TableRow>& rows, int64_t source = 0) {
  return callPlain(quirela_lines_restate, source, lineTable(rows));
}

class LinesExports : public testing::Test {
 protected:
  int64_t open(const std::vector<TableRow>& rows, int32_t page = -1) const {
    return callPlain(quirela_lines_open, pdf, page, lineTable(rows));
  }

  const ScopedPdf pdf{callPlain(quirela_pdf_open, paperOf({"BT /T 10 Tf 100 700 Td (ab c) Tj /S 10 Tf (2) Tj ET",
                                                           "BT /I 10 Tf 0 1 -1 0 50 60 Tm (d) Tj ET", ""}))};
};

TEST_F(LinesExports, AssemblesAPage) {
  // The five characters are 5 wide each, from 100 to 125, and the box reaches from 3 below the
  // baseline to 9 above it. The space has the entry -1 in place of its index 2.
  EXPECT_EQ(call(quirela_lines_assemble, pdf, 0),
            buffer("QLA1", 0, 0, 1, 5, 64, 0, 5, 0, 0, 700.0, 10.0, 100.0, 697.0, 125.0, 709.0, 0, 1, -1, 3, 4));
  // This text runs upwards at x = 50. Its baseline is given across the writing direction, as -50,
  // while the box stays in page coordinates.
  EXPECT_EQ(call(quirela_lines_assemble, pdf, 1),
            buffer("QLA1", 1, 0, 1, 1, 64, 0, 1, 1, 4, -50.0, 10.0, 41.0, 60.0, 53.0, 65.0, 0));
  EXPECT_EQ(call(quirela_lines_assemble, pdf, 2), buffer("QLA1", 2, 0, 0, 0, 64));

  for (const int32_t page : {-1, 3}) EXPECT_EQ(tryCall(quirela_lines_assemble, pdf, page), std::nullopt);
  EXPECT_EQ(tryCall(quirela_lines_assemble, 0, 0), std::nullopt);
  EXPECT_EQ(quirela_lines_assemble(pdf, 0, nullptr), nullptr);
}

TEST_F(LinesExports, JoinedLinesKeepTheTableOrderAndOutliveThePdf) {
  const ScopedLines lines(open({{LineBuilder("d").page(1)},
                                {LineBuilder("a c").at(100, 697), {0, -1, 3}, {}, {1}},
                                {LineBuilder("d").page(1), {0}}}));
  // From here on everything has to come from the lines handle, which must have copied what it
  // needs of the glyphs.
  quirela_pdf_close(pdf);

  constexpr double fixedPitchText = 16 + 1;
  // Each unit is five doubles. The space between the letters has no glyph, and its unit is 40 zero
  // bytes, so that units and characters stay in step.
  const std::string units = buffer("QLU1", 1, 3, 5, 100.0, 105.0, 700.0, 10.0, fixedPitchText, std::string(40, '\0'),
                                   115.0, 120.0, 700.0, 10.0, fixedPitchText);
  EXPECT_EQ(call(quirela_lines_units, lines, 1), units);
  EXPECT_EQ(call(quirela_lines_units_range, lines, 0, 2), buffer("QLV1", 0, 2, "QLU1", 0, 0, 5, units));
  // An empty range may start right behind the last line.
  EXPECT_EQ(call(quirela_lines_units_range, lines, 3, 0), buffer("QLV1", 3, 0));
  // The box is that of the table row and ends at 115, although the last glyph reaches 120. The
  // next row has no baseline, which reads as NaN.
  EXPECT_EQ(call(quirela_lines_box, lines, 1), buffer(100.0, 697.0, 115.0, 707.0, 700.0));
  EXPECT_EQ(call(quirela_lines_box, lines, 2), buffer(72.0, 400.0, 77.0, 410.0, nan));
  // The dropped sign is the fifth glyph, 5 wide around 122.5. The 3 before the text is its length
  // in UTF-8 bytes.
  EXPECT_EQ(call(quirela_lines_dropped, lines, 1),
            buffer("QLD1", 1, 1, 7, 122.5, 700.0, 5.0, 10.0, 0.9, 0.3, -1.0, 3, "∈"));
}

TEST_F(LinesExports, OpensOnlyRowsThatTheDocumentHas) {
  const std::vector<TableRow> rows{{LineBuilder("a"), {0}}, {LineBuilder("d").page(1), {1}}, {LineBuilder("").page(3)}};
  EXPECT_EQ(quirela_lines_count(ScopedLines(open(rows, 0))), 1);
  EXPECT_EQ(quirela_lines_count(ScopedLines(open(rows, 2))), 0);
  // With -1 all rows are checked, and the last one names a page that the paper lacks. On page 1
  // the row asks for glyph 1, but the page has only glyph 0.
  for (const int32_t page : {-1, 1, 3}) EXPECT_EQ(open(rows, page), 0) << page;
  EXPECT_EQ(callPlain(quirela_lines_open, 0, 0, lineTable(rows)), 0);
  EXPECT_EQ(callPlain(quirela_lines_open, pdf, 0, "QLT1"), 0);
  EXPECT_EQ(quirela_lines_open(pdf, 0, nullptr, 16), 0);
}

TEST(LinesHandles, ARestatedRowInheritsFromTheLineItEnds) {
  const DroppedGlyph slash{.composes = TexMathCodes::Mark::negationSlash};
  const ScopedLines source(restate({{LineBuilder("12 𝒜é").withUnits().with(&Line::droppedGlyphs, {slash})}}));
  const auto from = [](int32_t row, const Line& line) { return TableRow{.line = line, .source = row}; };
  const ScopedLines lines(
      restate({from(0, LineBuilder("é")), from(0, LineBuilder("e\u0301")), from(0, LineBuilder("12")),
               from(0, LineBuilder("é").page(1)), from(1, LineBuilder("é")), from(-1, LineBuilder("é"))},
              source));

  // Only the first row matches the end of the source text. The letter before it takes two UTF-16
  // units, so the é is the sixth unit and starts at 72 + 5 * 5 = 97. The other rows are still
  // accepted but inherit nothing: a decomposed accent, a beginning instead of an end, another
  // page, and sources 1 and -1, which name no line.
  EXPECT_EQ(call(quirela_lines_units, lines, 0), buffer("QLU1", 0, 1, 5, 97.0, 102.0, 402.0, 10.0, 1.0));
  EXPECT_EQ(call(quirela_lines_dropped, lines, 0), buffer("QLD1", 0, 1, 7, std::string(48, '\0'), 54.0, -1));
  constexpr int32_t hasBaseline = 2;
  for (int32_t row = 0; row < 6; ++row) EXPECT_EQ(quirela_lines_call(lines, hasBaseline, &row, 1), row == 0) << row;
  EXPECT_EQ(quirela_lines_count(source), 1);
}

TEST(LinesHandles, NothingIsReadOutsideAHandle) {
  const ScopedLines lines(restate({{LineBuilder("a")}}));
  // The temporary closes its handle at the end of this statement and leaves only the number. The
  // next handle is one higher, so a stale number does not come to mean other lines.
  const int64_t closed = ScopedLines(restate({{LineBuilder("a")}}));
  EXPECT_EQ(ScopedLines(restate({})), closed + 1);
  EXPECT_EQ(quirela_lines_count(closed), -1);
  EXPECT_EQ(restate({}, closed), 0);
  for (const auto readOut : {quirela_lines_units, quirela_lines_box, quirela_lines_dropped}) {
    EXPECT_EQ(tryCall(readOut, closed, 0), std::nullopt);
    for (const int32_t row : {-1, 1}) EXPECT_EQ(tryCall(readOut, lines, row), std::nullopt);
  }
  // The last pair would overflow if first and count were added as 32-bit numbers.
  for (const auto& [first, count] : {std::pair(-1, 1), {0, -1}, {0, 2}, {1, INT32_MAX}}) {
    EXPECT_EQ(tryCall(quirela_lines_units_range, lines, first, count), std::nullopt);
  }
}

TEST(LinesPasses, RefuseMalformedGroups) {
  const ScopedLines lines(restate({{LineBuilder("a")}, {LineBuilder("b")}}));
  // A valid list holds the number of groups, then for each group its row count and its rows. These
  // break it in turn: missing, negative or huge counts, rows outside the two lines, row 0 in two
  // groups, and a number left over at the end.
  const Numbers malformed[] = {{},        {-1},       {1},       {INT32_MAX, 0},  {1, -1},     {1, INT32_MAX, 0},
                               {1, 2, 0}, {1, 1, -1}, {1, 1, 2}, {2, 1, 0, 1, 0}, {1, 1, 0, 1}};
  for (const Numbers& groups : malformed) {
    EXPECT_EQ(tryCall(quirela_lines_learn_bands, lines, groups), std::nullopt);
    EXPECT_EQ(tryCall(quirela_lines_mark_pieces, lines, groups, 10.0), std::nullopt);
  }
  EXPECT_EQ(tryCall(quirela_lines_mark_pieces, lines, Numbers{0}, nan), std::nullopt);
  EXPECT_EQ(tryCall(quirela_lines_learn_bands, 0, Numbers{0}), std::nullopt);
}

TEST(LinesPasses, ReportTheLinesOutsideTheGroupsAsTheyWere) {
  Line marked = LineBuilder("a").with(&Line::bandReach, BandReach{50, 60}).with(&Line::isInlineTail, true);
  marked.columnIndent = 1;
  marked.columnWidth = 2;
  marked.stackedRow = 3;
  marked.ownerRow = 7;
  marked.verbatimRun = -9;
  const ScopedLines lines(restate({{marked}, {LineBuilder("b").with(&Line::equationCluster, 4)}}));
  EXPECT_EQ(call(quirela_lines_learn_bands, lines, Numbers{0}),
            buffer("QLB1", nan, nan, 0, 0, 0, 2, 50.0, 60.0, nan, nan));
  // The group is empty, so both lines are reported untouched. 29 is 1 + 4 + 8 + 16, the marks that
  // the first line has; the second has only 2, for its equationCluster. These bits tell an unset 0
  // from a real one.
  EXPECT_EQ(call(quirela_lines_mark_pieces, lines, Numbers{1, 0}, 10.0),
            buffer("QLP1", 2, 1.0, 2.0, 29, 0, 3, 7, int64_t{-9}, 0.0, 0.0, 2, 4, 0, 0, int64_t{0}));
}

// A thousand signs each held against a thousand lines of words on one baseline is beyond what the row searches allow;
// half as many are not. The failed pass stores nothing: a later pass reports every line as one on fresh lines does.
TEST(LinesPasses, FailOnAPageThatPilesThousandsOfLinesOnOneRowAndKeepTheLines) {
  std::vector<TableRow> rows{{LineBuilder("a").with(&Line::stackedRow, 3)}};
  for (int32_t row = 0; row < 2'000; ++row) {
    rows.push_back(
        {LineBuilder(row % 2 == 0 ? "+" : "the words of a row").at(72 + row % 50, 300).with(&Line::baseline, 300.0)});
  }
  const auto group = [](int32_t first, int32_t count) {
    Numbers groups{1, count};
    for (int32_t row = first; row < first + count; ++row) groups.push_back(row);
    return groups;
  };
  const ScopedLines lines(restate(rows));
  EXPECT_EQ(tryCall(quirela_lines_mark_pieces, lines, group(0, 2'001), 10.0), std::nullopt);
  // Rows 1 to 1,000 hold 500 signs and 500 lines of words, a quarter of the pairs in the refused
  // call. Row 0 is left out, so its older mark must come back as 3 below.
  const std::string half = call(quirela_lines_mark_pieces, lines, group(1, 1'000), 10.0);
  EXPECT_EQ(half, call(quirela_lines_mark_pieces, ScopedLines(restate(rows)), group(1, 1'000), 10.0));
  EXPECT_EQ(markPieces(lines, group(1, 1'000), 10.0).front().stackedRow, 3);
}

TEST(LinesSpacing, MeasuresParagraphRowsOutsideReferenceLists) {
  std::vector<TableRow> rows;
  // Steps of 15 at size 12 leave gaps of 3, and steps of 12 at size 10 leave 2. Six rows give five
  // gaps, just enough for a usual one.
  for (int row = 0; row < 6; ++row) rows.push_back({LineBuilder("large").size(12).at(72, 700 - 15 * row)});
  for (int row = 0; row < 6; ++row) rows.push_back({LineBuilder("small").at(72, 400 - 12 * row)});
  const ScopedLines lines(restate(rows));
  const auto withLastCode = [&](int32_t code) {
    Numbers codes(rows.size(), 4);
    codes.back() = code;
    return tryCall(quirela_lines_spacing, lines, codes);
  };
  EXPECT_EQ(withLastCode(4 + 16), buffer("QLS1", 2, 10.0, 2.0, 12.0, 3.0));
  // Adding 8 puts the last row into a reference list. That leaves four gaps at size 10, so this
  // size drops out; adding 16 changes nothing.
  EXPECT_EQ(withLastCode(4 + 8), buffer("QLS1", 1, 12.0, 3.0));
  EXPECT_EQ(withLastCode(7), std::nullopt);
  EXPECT_EQ(tryCall(quirela_lines_spacing, lines, Numbers{4}), std::nullopt);
}

TEST(LinesHandles, MayBeReadChangedAndClosedAtOnce) {
  const int64_t lines = restate(std::vector<TableRow>(200, {LineBuilder("some text").withUnits()}));
  const std::string units = call(quirela_lines_units, lines, 199);
  {
    const std::jthread reader([&] {
      while (const auto read = tryCall(quirela_lines_units, lines, 199)) EXPECT_EQ(*read, units);
    });
    const std::jthread writer([&] {
      while (tryCall(quirela_lines_mark_pieces, lines, Numbers{1, 2, 0, 199}, 10.0)) std::this_thread::yield();
    });
    for (int pass = 0; pass < 50; ++pass) EXPECT_TRUE(tryCall(quirela_lines_learn_bands, lines, Numbers{0}));
    // Both threads loop until a call fails, so the handle must be closed before the block ends.
    // There the jthreads are joined, which would otherwise wait forever.
    quirela_lines_close(lines);
  }
  EXPECT_EQ(quirela_lines_count(lines), -1);
}

}  // namespace
}  // namespace quirela
