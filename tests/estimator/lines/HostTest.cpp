// The whole road of a host, on a paper of four pages: assemble, line table, both passes, questions, restate.
#include <gmock/gmock.h>

#include "support/LinesHost.hpp"

namespace quirela {
namespace {

using namespace test;

constexpr int pageCount = 4;
constexpr double bodySize = 10;

// The rows of each page, in the order drawn.
enum Row : int8_t {
  title,
  prose,
  // The prose takes rows 1 to 6, so lead is 7 and rowsPerPage comes to 15.
  lead = prose + 6,
  sum,
  denominator,
  number,
  ending,
  require,
  step,
  folio,
  rowsPerPage
};

enum Code : int8_t {
  breaksParagraph = 3,
  isInMarginBand = 17,
  runningMatter = 21,
  clusterOrder = 26,
  hasMathWitness = 27
};
enum Role : int8_t { paragraph = 4 };

std::string pageContent(int page) {
  std::string content = "BT ";
  // The matrix is set anew for each row, so x and y are page coordinates and do not add up. The
  // font returns to /T as well, and the operators must end with the string that the final Tj
  // shows.
  const auto show = [&](int x, int y, const std::string& operators) {
    content += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm /T 10 Tf " + operators + " Tj\n";
  };
  const std::string fullRow = "(These words fill one whole row of the column, from its left edge to the right.)";
  show(72, 720, "(Journal of Examples " + std::to_string(40 + page) + ")");
  for (int row = 0; row < 6; ++row) show(72, 680 - 14 * row, fullRow);
  show(72, 596, "(which leads up to the formula)");
  // The X is position 88 of an extension font, the summation sign, which does not reach the text
  // of the row.
  show(220, 570, "/M 10 Tf (y) Tj /T 10 Tf ( = ) Tj /X 10 Tf (X) Tj /M 10 Tf (x) Tj /T 10 Tf ( + 1)");
  show(245, 557, "/M 10 Tf (n)");
  show(447, 570, "(\\(" + std::to_string(page + 1) + "\\))");
  show(72, 530, fullRow);
  show(72, 480, "(Require: a graph)");
  show(72, 466, "(1: x := 0)");
  show(300, 60, "(" + std::to_string(page + 1) + ")");
  return content + "ET";
}

class LinesHost : public testing::Test {
 protected:
  static int32_t rowOn(int page, int row) { return page * rowsPerPage + row; }
  static int32_t ask(int64_t handle, Code code, const Numbers& args) {
    return callPlain(quirela_lines_call, handle, code, args);
  }

  // The tests compute row numbers from the order drawn, which works only if each of the 60 drawn
  // rows became exactly one line.
  void SetUp() override { ASSERT_EQ(quirela_lines_count(lines), pageCount * rowsPerPage); }

  const ScopedPdf pdf{
      callPlain(quirela_pdf_open, paperOf({pageContent(0), pageContent(1), pageContent(2), pageContent(3)}))};
  const std::vector<TableRow> rows = extractedRows(pdf);
  const ScopedLines lines{callPlain(quirela_lines_open, pdf, -1, lineTable(rows, RowPart::head))};
};

TEST_F(LinesHost, LearnsTheBandsAndFindsTheRunningTitle) {
  EXPECT_EQ(ask(lines, isInMarginBand, {title}), 0);

  ByteWriter bands("QLB1");
  const auto writeReach = [&] {
    // The title's box starts 3 under its baseline of 720, and the folio's ends 9 over 60. Each
    // reach goes one point further, so the bands are 76 and 70 deep.
    bands.float64(792 - 717 + 1);
    bands.float64(69 + 1);
  };
  writeReach();
  for (const int word : {4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 2}) bands.int32(word);
  // The texts are those of the first page. Titles and folios are found on all four pages although
  // their numbers differ from page to page.
  for (const auto& [top, atHead, text] : {std::tuple(729, 1, "Journal of Examples 40"), {69, 0, "1"}}) {
    bands.float64(top);
    bands.int32(pageCount);
    bands.int32(atHead);
    bands.string(text);
  }
  bands.int32(rows.size());
  for (size_t row = 0; row < rows.size(); ++row) writeReach();
  EXPECT_EQ(call(quirela_lines_learn_bands, lines, pageGroups(rows)), asChars(std::move(bands).take()));

  for (int row = 0; row < rowsPerPage; ++row)
    EXPECT_EQ(ask(lines, isInMarginBand, {row}), row == title || row == folio);
  // The question takes the number of pages and then one role for each row.
  Numbers args{pageCount};
  args.resize(1 + rows.size(), paragraph);
  EXPECT_EQ(askRows(lines, runningMatter, args), (Numbers{title, rowOn(1, title), rowOn(2, title), rowOn(3, title)}));
}

TEST_F(LinesHost, MarksOneFormulaAndOneListingOnEachPage) {
  const auto marks = markPieces(lines, pageGroups(rows), bodySize);
  ASSERT_EQ(marks.size(), rows.size());
  for (int index = 0; index < std::ssize(marks); ++index) {
    SCOPED_TRACE(index);
    const int row = index % rowsPerPage;
    const bool isInFormula = row >= sum && row <= number;
    // Clusters are numbered on through the pages: on the third page, rows 38 to 40 belong to
    // cluster 3.
    EXPECT_EQ(marks[index].equationCluster, isInFormula ? std::optional(index / rowsPerPage + 1) : std::nullopt);
    EXPECT_EQ(marks[index].verbatimRun.value_or(0) < 0, row == require || row == step);
    EXPECT_NEAR(marks[index].columnIndent, rows[index].line.left() - 72, 1.5);
    // The full row has 78 characters of 5 points each, which makes 390.
    EXPECT_NEAR(marks[index].columnWidth, 390, 3);
  }
  // The rows are asked in a jumbled order. The formula must come back between lead and ending and
  // begin with sum; its other two rows may follow in either order.
  EXPECT_THAT(*askRows(lines, clusterOrder, {lead, sum, ending, denominator, number}),
              testing::ElementsAre(lead, sum, testing::_, testing::_, ending));
}

TEST_F(LinesHost, BuildsParagraphsAndRestatesALine) {
  EXPECT_EQ(ask(lines, breaksParagraph, {prose, title}), 1);
  EXPECT_EQ(ask(lines, breaksParagraph, {prose + 2, prose, prose + 1}), 0);

  // What is left of the formula's row shows no mathematics, but for the summation sign that its text never had.
  TableRow ending{rows[sum].line};
  ending.line.text = "1";
  TableRow inheriting = ending;
  // "1" is the end of the formula's text, so this row takes over the glyphs behind it and the
  // dropped sign. The row without a source has only its text to go by.
  inheriting.source = sum;
  const ScopedLines restated(callPlain(quirela_lines_restate, lines, lineTable({ending, inheriting})));
  EXPECT_EQ(ask(restated, hasMathWitness, {0}), 0);
  EXPECT_EQ(ask(restated, hasMathWitness, {1}), 1);
  EXPECT_THAT(call(quirela_lines_dropped, restated, 1), testing::EndsWith("∑"));
}

}  // namespace
}  // namespace quirela
