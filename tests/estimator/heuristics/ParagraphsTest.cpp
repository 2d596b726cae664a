/*
 * Tests whether a row starts a new paragraph, given the rows already gathered above it, and the
 * sentence and label checks that bear on this. The row helpers build a finished row and a follower
 * that merge by default, so each case changes one property and watches the answer. Rows are listed
 * from top to bottom, with the nearest one last.
 */
#include "estimator/heuristics/Paragraphs.hpp"

#include <gtest/gtest.h>

#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;

// A row of a column 200 points wide, whose rows usually stand 2 points apart.
LineBuilder row(TextView text, double bottom) {
  return LineBuilder(text).at(72, bottom).width(200).with(&Line::columnWidth, 200);
}

LineBuilder lastRow(TextView text = "ends here.") { return row(text, 500); }

// The row above has its bottom at 500 and this one its top at 500 - gap, so the gap is the white
// space between them.
LineBuilder nextRow(TextView text = "And more", double gap = 2) { return row(text, 490 - gap); }

bool breaks(const Line& line, const std::vector<Line>& above) {
  std::vector<const Line*> paragraph;
  paragraph.reserve(above.size());
  for (const Line& earlier : above) paragraph.push_back(&earlier);
  RowSpacing spacing;
  // Rows of size 10 usually stand 2 apart, the measure against which extra space is judged.
  spacing.setUsualGap(10, 2);
  return breaksParagraph(line, paragraph, spacing);
}

TEST(Sentences, EndBehindClosingBracketsAndQuotes) {
  // A semicolon closes a sentence without ending it, and an ellipsis ends it without closing it.
  // The last column looks at the line's final mark itself, not through brackets and quotes behind
  // it.
  const struct {
    const char* text;
    bool ends;
    bool closes;
    bool endsWithCloser;
  } cases[] = {
      {"Note: ", true, true, true},      {"the end.” )", true, true, false},
      {"終わり。」", true, true, false}, {"as follows;", false, true, true},
      {"and so…", true, false, false},   {"the end", false, false, false},
      {"", true, true, false},           {"  )", true, true, false},
  };
  for (const auto& [text, ends, closes, endsWithCloser] : cases) {
    EXPECT_EQ(endsSentence(text), ends) << text;
    EXPECT_EQ(closesSentence(text), closes) << text;
    EXPECT_EQ(endsWithSentenceCloser(LineBuilder(text)), endsWithCloser) << text;
  }

  Text manyClosers = "終わり";
  for (int i = 0; i < 100'000; ++i) manyClosers += U'」';
  // The search back through closing marks is bounded, so a run this long hides the full stop.
  EXPECT_FALSE(endsSentence(manyClosers));
}

TEST(Paragraphs, BreakWhereRowsCannotMergeOrDifferInFurniture) {
  EXPECT_FALSE(breaks(nextRow(), {lastRow()}));
  EXPECT_TRUE(breaks(nextRow(), {}));
  EXPECT_TRUE(breaks(nextRow().size(12), {lastRow()}));
  EXPECT_TRUE(breaks(nextRow().with(&Line::furniture, Furniture::marginNote), {lastRow()}));
}

TEST(Paragraphs, BreakOnBothSidesOfAnAbstractLabel) {
  EXPECT_TRUE(breaks(nextRow(" ABSTRACT : "), {lastRow()}));
  EXPECT_TRUE(breaks(nextRow(), {lastRow("要\u3000旨")}));
  EXPECT_FALSE(breaks(nextRow("Abstract. We study"), {lastRow()}));
}

TEST(Paragraphs, BreakAtARunInHeadByItsFaceOrElseByTheSentenceBefore) {
  const auto proof = [] { return nextRow("Proof. It is easy"); };
  // A known face decides alone: italic breaks even in mid-sentence, and the text face does not
  // break even after a finished one. Without units, the sentence before decides.
  EXPECT_TRUE(breaks(proof().withUnits(FaceClass::italic), {lastRow("as in the")}));
  EXPECT_FALSE(breaks(proof().withUnits(FaceClass::text), {lastRow()}));
  EXPECT_TRUE(breaks(proof(), {lastRow("it holds;")}));
  EXPECT_FALSE(breaks(proof(), {lastRow("as in the")}));
}

TEST(Paragraphs, BreakAtBackMatterAfterAFinishedSentence) {
  const Line head = nextRow("Acknowledgements : We thank");
  EXPECT_TRUE(breaks(head, {lastRow()}));
  // Margin numbers at the end of the text, and an inline tail behind the row, do not hide the
  // finished sentence.
  EXPECT_TRUE(breaks(head, {lastRow("ends here. 12").with(&Line::marginNumbers, "12")}));
  EXPECT_TRUE(breaks(head, {lastRow(), lastRow("(3)").with(&Line::isInlineTail, true)}));
  EXPECT_FALSE(breaks(head, {lastRow("goes on,")}));
  EXPECT_FALSE(breaks(nextRow("acknowledgements"), {lastRow()}));

  Line runIn = nextRow("Funding This work").withUnits(FaceClass::italic);
  EXPECT_FALSE(breaks(runIn, {lastRow()}));
  // Unit 8 is the "T" after "Funding ", so the face now changes right behind the label. With only
  // four units left, that change can no longer be seen.
  runIn.units[8].face = FaceClass::text;
  EXPECT_TRUE(breaks(runIn, {lastRow()}));
  runIn.units.resize(4);
  EXPECT_FALSE(breaks(runIn, {lastRow()}));
}

TEST(Paragraphs, BreakAtExtraSpaceBelowAShortFinishedRow) {
  // A gap of 7 is 5 more than usual, and a width of 190 leaves 10 of the column's 200 free; both
  // limits are just met.
  const Line lower = nextRow("And more", 7);
  const Line shortRow = lastRow().width(190);
  EXPECT_TRUE(breaks(lower, {shortRow}));
  EXPECT_FALSE(breaks(nextRow("And more", 6.9), {shortRow}));
  EXPECT_FALSE(breaks(lower, {lastRow().width(191)}));
  EXPECT_FALSE(breaks(lower, {lastRow("goes on").width(190)}));
  EXPECT_FALSE(breaks(lower, {shortRow, lastRow("x").with(&Line::isInlineTail, true)})) << "the tail fills the row";
  // The row before stands at 100 and the short row at 500, so the paragraph has just moved to
  // another column.
  EXPECT_FALSE(breaks(lower, {row("foot of a column", 100), shortRow}));

  const Line inUnknownColumn = lastRow().width(190).with(&Line::columnWidth, 0);
  const Line shortAndLower = nextRow("And more", 7).width(50);
  EXPECT_FALSE(breaks(shortAndLower, {inUnknownColumn}));
  // With no column width given, the full row above, 200 wide, shows that 190 is short.
  EXPECT_TRUE(breaks(shortAndLower, {row("a full row", 512), inUnknownColumn}));
}

TEST(Paragraphs, ALabelShowsItsFaceWithinFourUnits) {
  const Line line = LineBuilder("    ab").withUnits(FaceClass::italic);
  EXPECT_EQ(labelFace(line, 1), FaceClass::italic);
  EXPECT_EQ(labelFace(line, 5), FaceClass::italic);
  // From offset 0, the four units 0 to 3 are all spaces; offset 1 still reaches the "a" at 4.
  // Offset 6 is past the end.
  for (const int64_t offset : {-1, 0, 6}) EXPECT_EQ(labelFace(line, offset), FaceClass::unknown) << offset;
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
