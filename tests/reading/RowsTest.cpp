/*
 * Checks how a single block turns into a row: a heading's level, an equation's number, and a
 * float's caption and text. Blocks are built directly or through the builder, converted by
 * themselves and compared with the expected fields. The caption tests share a block whose second
 * line lies in the figure's region and vary the offset at which that line begins.
 */
#include <gtest/gtest.h>

#include "reading/Rows.hpp"
#include "support/ModelBuilder.hpp"

namespace quirela::test {
namespace {

using namespace ReadingModeLayoutEngine;

// The level is the number of dots between digits: "2.1.3." gives 2, as its last dot has no digit
// after it. In "2.1.3Tests" the 3 runs into the word and is left out, which gives 1. A leading
// space hides the number, and digits of other scripts count.
TEST(Rows, TakeAHeadingsLevelFromTheModelOrItsNumber) {
  const std::pair<TextView, int64_t> cases[] = {{"Introduction", 0}, {"2 Methods", 0},  {"2.1 Data", 1},
                                                {"2.1.3. Tests", 2}, {"2.1.3Tests", 1}, {" 2.1 Data", 0},
                                                {"٢.١ Data", 1},     {"２.１ Data", 1}, {"", 0}};
  ModelBuilder paper;
  for (const auto& [text, level] : cases)
    EXPECT_EQ(readingBlock(paper.heading(text)).headingLevel, level) << text.bytes();
  // The number alone would give 1, so a level set in the model comes first.
  EXPECT_EQ(readingBlock({.kind = DocumentBlockKind::heading, .text = "2.1 Data", .headingLevel = 4}).headingLevel, 4);
}

TEST(Rows, SplitOffAnEquationsNumber) {
  // A number counts only at the end and as a single whole number. Spaces and tabs round the parts
  // go, but newlines stay, as in "a\n" and "(4)\n". An equation that is nothing but "(3)" keeps it
  // as text as well, so the row is not empty.
  const std::tuple<TextView, TextView, std::optional<Text>> cases[] = {{" E = mc²\u00A0(4)\t", "E = mc²", "(4)"},
                                                                       {"a\n(4)\n", "a\n", "(4)\n"},
                                                                       {"(3)", "(3)", "(3)"},
                                                                       {"x (4) .", "x (4) .", {}},
                                                                       {"x (2.1)", "x (2.1)", {}}};
  ModelBuilder paper;
  for (const auto& [equation, body, number] : cases) {
    const ReadingBlock row = readingBlock(paper.equation(equation));
    EXPECT_EQ(row.text->bytes(), body.bytes());
    EXPECT_EQ(row.equationNumber, number) << equation.bytes();
  }
}

TEST(Rows, ShowAFloatWithoutCaptionUnderItsOwnId) {
  // The block has no boxes, and its page is then taken as 1.
  const ReadingBlock expected{.id = "rb-t",
                              .kind = ReadingBlockKind::table,
                              .sourcePage = 1,
                              .sourceBlockID = "t",
                              .captionBlockID = "t",
                              .captionSourcePage = 1,
                              .floatText = "cells"};
  EXPECT_EQ(readingBlock({.id = "t", .kind = DocumentBlockKind::table, .text = "cells"}), expected);
}

// Its second line, from `cut` on, lies in `region`.
DocumentBlock captionCutAt(int64_t cut) {
  // Offsets count UTF-16 units: "Table 1. " takes 0 to 8, the letter 𝑥 takes 9 and 10, a space 11
  // and "Time" 12 to 15, so the length is 16.
  return {.kind = DocumentBlockKind::caption,
          .text = "Table 1. 𝑥 Time",
          .quads = {quadAt(1, 0, 200, 100), quadAt(1, 0, 50, 100)},
          .lineMap = {{}, {.blockTextOffset = cut}},
          .scripts = {{{0, 2}, {9, INT64_MAX}, {12, 1}}}};
}

constexpr CGRect region(0, 0, 100, 100);

TEST(Rows, LeaveAFloatsLabelsOutOfItsCaption) {
  const DocumentBlock caption = captionCutAt(12);
  const ReadingBlock row = figureReadingBlock(caption, region);
  EXPECT_EQ(row.kind, ReadingBlockKind::table);
  // The cut at 12 leaves a space at the end, which is trimmed, so 11 units remain.
  EXPECT_EQ(row.captionText, "Table 1. 𝑥");
  // The run from 9 has no real end and is clipped to 11 - 9 = 2 units. The run at 12 lies past the
  // cut and is dropped.
  EXPECT_EQ(row.captionScripts, (std::vector<DocumentScriptRun>{{0, 2}, {9, 2}}));
  EXPECT_EQ(row.text, caption.text);
  EXPECT_EQ(row.scripts, caption.scripts);
  // A cut at 10 falls between the two units of 𝑥, and the half that is left becomes the
  // replacement character.
  EXPECT_EQ(figureReadingBlock(captionCutAt(10), region).captionText, "Table 1. \uFFFD");
}

TEST(Rows, KeepACaptionWholeWhereTheCutIsInDoubt) {
  // A cut at 0 would leave nothing, and 17 is past the length of 16.
  std::vector captions{captionCutAt(0), captionCutAt(17), captionCutAt(12), captionCutAt(12), captionCutAt(12)};
  // Three line entries against two boxes no longer pair up.
  captions[2].lineMap.emplace_back();
  // Both lines now lie in the region, so no line of the caption proper is left.
  captions[3].quads[0] = captions[3].quads[1];
  captions[4].lineMap.emplace_back();
  // Here entries and boxes do pair up, but the third line is on page 2.
  captions[4].quads.push_back(quadAt(2, 0, 50, 100));
  for (const DocumentBlock& caption : captions) {
    const ReadingBlock row = figureReadingBlock(caption, region);
    EXPECT_EQ(row.captionText, caption.text) << &caption - captions.data();
    EXPECT_EQ(row.captionScripts, caption.scripts);
  }
}

}  // namespace
}  // namespace quirela::test
