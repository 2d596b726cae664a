// Each predicate code reaches its own heuristic with its arguments in the right order. The codes are spelt as numbers,
// as a host knows them.
#include <gmock/gmock.h>

#include <cmath>

#include "support/LineBuilder.hpp"
#include "support/LinesHost.hpp"

namespace quirela {
namespace {

using namespace DocumentStructureEstimator;
using namespace test;

// The names are row numbers in the table that sampleLines builds, so both must keep the same
// order. rowCount is the first number that no row has.
enum Row : int8_t { full, last, apart, funding, proof, abstract, leader, tall, folio, formula, beside, rowCount };

std::vector<Line> sampleLines() {
  return {
      LineBuilder("A full row of running text that goes on;").at(72, 500).withUnits(),
      LineBuilder("until here.").at(72, 488),
      LineBuilder("Then more.").at(72, 470),
      LineBuilder("Funding").at(72, 476),
      LineBuilder("Proof. It is").at(72, 476).withUnits(FaceClass::italic),
      LineBuilder("Abstract"),
      LineBuilder("Results . . . . . 12"),
      LineBuilder("tall").height(21),
      LineBuilder("7").at(300, 30),
      LineBuilder("where x ≤ y + z (3)").withUnits(FaceClass::math),
      LineBuilder("beside").at(400, 500).with(&Line::columnIndent, 328.0),
  };
}

int64_t handleOf(const std::vector<Line>& lines) {
  return callPlain(quirela_lines_restate, 0, lineTable(rowsOf(lines)));
}

// Asks the questions through both plain entry points. The integer one reports failure as -1; the
// other reports it as NaN, because -1 can be a proper answer there, as code 28 shows.
class LinesQuestions : public testing::Test {
 protected:
  int32_t yesOrNo(int32_t code, const Numbers& args) const { return callPlain(quirela_lines_call, lines, code, args); }
  double number(int32_t code, const Numbers& args, const Reals& reals = {}) const {
    return callPlain(quirela_lines_call_f64, lines, code, args, reals);
  }

  const ScopedLines lines{handleOf(sampleLines())};
};

TEST_F(LinesQuestions, AnswerYesOrNo) {
  // Where yes and no hold the same rows in another order, as for codes 6 and 19, a swapped
  // argument would show. In code 2 a row of -1 is accepted, and code 11 takes an empty list and
  // answers no.
  const struct {
    int32_t code;
    Numbers yes;
    Numbers no;
  } cases[] = {
      {1, {full, 99}, {last}},
      {2, {full, -1}, {last}},
      {3, {last}, {last, full}},
      {4, {last, full}, {last, -1}},
      {6, {funding, full, last}, {funding, last, full}},
      {7, {proof, last}, {funding, last}},
      {8, {abstract}, {funding}},
      {9, {last}, {full}},
      {10, {full}, {funding}},
      {11, {full, last}, {}},
      {12, {leader}, {folio}},
      {13, {tall}, {leader}},
      {16, {folio}, {tall}},
      {17, {folio}, {tall}},
      {19, {full, beside}, {beside, full}},
      {24, {formula}, {full}},
      {27, {formula}, {full}},
  };
  for (const auto& [code, yes, no] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(yesOrNo(code, yes), 1);
    EXPECT_EQ(yesOrNo(code, no), 0);
    EXPECT_EQ(number(code, yes), 1);
  }
}

TEST_F(LinesQuestions, AnswerWithNumbers) {
  // The two cases of code 3 differ only in which row gets the 9 and which the 2, so a mix-up of
  // the pairs would turn the answer round. A NaN among the reals of code 5 and the largest integer
  // for code 15 are valid input and give 0, not a failure.
  const std::tuple<int32_t, Numbers, Reals, double> cases[] = {
      {3, {apart, full, last}, {10, 9, 10, 2}, 1},
      {3, {apart, full, last}, {10, 2, 10, 9}, 0},
      {5, {apart, full, last}, {10, 2}, 1},
      {5, {apart, full, last}, {NAN, 2}, 0},
      {14, {full, last}, {}, 2},
      {15, {proof, 6}, {}, 2},
      {15, {proof, INT32_MAX}, {}, 0},
      {18, {folio}, {10}, 1},
      {18, {folio}, {9}, 0},
      {20, {}, {300.2, 300.9, 250, 301.4}, 301.5},
      {28, {formula}, {}, 16},
      {28, {full}, {}, -1},
      {29, {full}, {}, 5},
      {29, {formula}, {}, 0},
      {30, {formula}, {}, 1},
  };
  for (const auto& [code, args, reals, answer] : cases) EXPECT_EQ(number(code, args, reals), answer) << code;
}

// Covers codes outside the known range, rows outside the table, and too few or too many numbers or
// reals. Whether -1 may stand for a row depends on the code and the place: code 4 takes it as its
// second argument above, while code 3 refuses it here.
TEST_F(LinesQuestions, FailForArgumentsOfAnotherShape) {
  const std::tuple<int32_t, Numbers, Reals> cases[] = {
      {0, {full}, {}},         {31, {full}, {}},    {1, {}, {}},
      {1, {rowCount}, {}},     {3, {full, -1}, {}}, {3, {full}, {1, 2, 3}},
      {4, {full, -2}, {}},     {4, {full}, {}},     {9, {full, full}, {}},
      {15, {full}, {}},        {18, {folio}, {}},   {18, {folio}, {10, 10}},
      {20, {full}, {1, 1, 1}}, {20, {}, {1, 1}},    {25, {full, last}, {}},
  };
  for (const auto& [code, args, reals] : cases) EXPECT_TRUE(std::isnan(number(code, args, reals))) << code;

  // The same arguments get the answer 2 from the other entry point, so it is the kind of answer
  // that does not fit here.
  EXPECT_EQ(yesOrNo(14, {full, last}), -1);
  EXPECT_EQ(yesOrNo(25, {full, last}), -1);
  EXPECT_EQ(callPlain(quirela_lines_call, 0, 11, Numbers{}), -1);
  // A null list is read as an empty one whatever its stated length, so this is a plain no and not
  // a failure.
  EXPECT_EQ(quirela_lines_call(lines, 11, nullptr, 3), 0);

  // Codes 21 and 23 take one number more than the table has rows, and code 22 one for each row.
  // Eleven numbers are thus one too few for code 21, while for the other two the count is right
  // and the values are at fault. Code 25 refuses a row given twice.
  const std::pair<int32_t, Numbers> rowCases[] = {
      {1, {full}},
      {21, Numbers(rowCount, 4)},
      {22, Numbers(rowCount, 13)},
      {23, Numbers(rowCount + 1, -8)},
      {25, {full, last, full}},
      {26, {rowCount}},
  };
  for (const auto& [code, args] : rowCases) EXPECT_EQ(askRows(lines, code, args), std::nullopt) << code;
  EXPECT_EQ(askRows(lines, 25, {}), Numbers{});
}

TEST(LinesRowQuestions, SortOutTheMarginBands) {
  std::vector<Line> pages;
  for (int page = 0; page < 3; ++page) {
    pages.push_back(LineBuilder("Short Title").at(72, 750).page(page));
    pages.push_back(LineBuilder("Text that is long enough to be a run of it").at(72, 52).page(page));
  }
  pages.push_back(LineBuilder("and its last row").at(72, 40).page(2));
  // Rows 0, 2 and 4 are the titles of the three pages, and row 6 is the added last row; the
  // answers below are these row numbers. An extreme first number gives an empty answer, not a
  // failure.
  const ScopedLines lines(handleOf(pages));
  EXPECT_EQ(askRows(lines, 21, {3, 4, 2, 1, 2, 0, 2, 2}), (Numbers{0, 4}));
  EXPECT_EQ(askRows(lines, 21, {INT32_MAX, 4, 2, 1, 2, 0, 2, 2}), Numbers{});
  EXPECT_EQ(askRows(lines, 22, {1, 4, 1, 4, 1, 4, 1}), Numbers{6});
  EXPECT_EQ(askRows(lines, 23, {3, 0, 4, 0, 4, 0, 4, 0}), (Numbers{0, 2, 4}));
}

TEST(LinesRowQuestions, GiveReadingOrdersAsRows) {
  const ScopedLines lines(handleOf({
      LineBuilder("below").at(72, 300),
      LineBuilder("y").at(200, 400).with(&Line::equationCluster, 1),
      LineBuilder("x =").at(150, 400).with(&Line::equationCluster, 1),
      LineBuilder("2").at(120, 503).with(&Line::isInlineTail, true).with(&Line::stackedRow, 1),
      LineBuilder("the row").at(72, 500).with(&Line::stackedRow, 1),
  }));
  // Row 3 stands higher than row 4, at 503 against 500, but it is the inline tail of the same
  // stacked row and so follows it.
  EXPECT_EQ(askRows(lines, 25, {4, 0, 3}), (Numbers{4, 3, 0}));
  EXPECT_EQ(askRows(lines, 26, {2, 0, 1}), (Numbers{2, 1, 0}));
}

}  // namespace
}  // namespace quirela
