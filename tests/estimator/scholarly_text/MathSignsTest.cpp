/*
 * Checks how the helpers tell mathematics from prose, from single graphemes through whole lines to
 * the number that closes an equation. LineBuilder supplies the lines, and withUnits adds a face
 * and a box for each UTF-16 unit, which some tests then alter in place. Where a function takes
 * bare text as well as a Line, the text cases leave geometry out.
 */
#include "estimator/scholarly_text/MathSigns.hpp"

#include <gtest/gtest.h>

#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;

TEST(MathSigns, AreSymbolsInAnySpellingAndPlaceholders) {
  for (const char* sign : {"≤", "α", "|", "\\", "=\u0338", "\u2126", "\uE001", "\uFFFD"}) {
    EXPECT_TRUE(isMathSign(Grapheme(sign))) << sign;
  }
  // An acute accent turns α from a sign into none, so the whole grapheme decides, not its first
  // code point.
  for (const char* other : {"-", "*", "x", "1", "(", "ο", "α\u0301"})
    EXPECT_FALSE(isMathSign(Grapheme(other))) << other;
}

TEST(MathSigns, AWitnessIsWhatProseWouldNotShow) {
  const auto withScript = [](bool exceedsScriptSize) {
    return LineBuilder("x2").with(&Line::scriptRuns, std::vector{ScriptRun{.exceedsScriptSize = exceedsScriptSize}});
  };
  EXPECT_FALSE(hasMathWitness(LineBuilder("a = [b/c] é").withUnits(FaceClass::mathRoman)));
  EXPECT_FALSE(hasMathWitness(withScript(true)));

  EXPECT_TRUE(hasMathWitness(withScript(false)));
  EXPECT_TRUE(hasMathWitness(LineBuilder("a").withUnits(FaceClass::math)));
  EXPECT_TRUE(hasMathWitness(LineBuilder("a − b")));
  EXPECT_TRUE(hasMathWitness(LineBuilder("a \uE000")));
  EXPECT_TRUE(hasMathWitness(LineBuilder("a").with(&Line::droppedGlyphs, std::vector<DroppedGlyph>(1))));
}

TEST(MathSigns, TheFaceRatioCountsKnownUnitsOnly) {
  Line line = LineBuilder("a b c d").withUnits();
  // These are the first letter and the space behind it. One letter in four gives 0.25; counting
  // spaces would give 2/7.
  line.units[0].face = line.units[1].face = FaceClass::mathRoman;
  EXPECT_EQ(mathFaceRatio(line), 0.25);
  EXPECT_EQ(mathFaceRatio(LineBuilder("a")), 0);
}

TEST(MathSigns, LeadingProseEndsAtTheFirstSymbol) {
  // The placeholder is passed over: "where" and "value" count, then = ends the run.
  EXPECT_EQ(leadingProseWords("where \uE000 value = other words"), 2);
  EXPECT_EQ(leadingProseWords("only plain words"), 3);
}

TEST(MathSigns, ALabelRowIsThreeOrMoreSettings) {
  EXPECT_TRUE(isLabelRow(" alpha=0.5 beta=2\tn=100"));
  for (const char* text : {"a=1 b=2", "a=1 b=2 c==3", "a=b=c=d", "a=1 b=2 c=3 and"}) {
    EXPECT_FALSE(isLabelRow(text)) << text;
  }
}

TEST(EquationLabel, IsTheOnlyNumberThatIsNoArgument) {
  // Ranges are half-open and in UTF-16 units: 𝑥 takes two, so "( A.3 )" starts at 7. Trailing
  // spaces belong to the label, hence {0, 5} for "(7)  ".
  const std::pair<const char*, std::optional<Utf16Range>> cases[] = {
      {"(7)  ", {{0, 5}}},     {"𝑥 = 1 ( A.3 )", {{7, 14}}},
      {"y = f (2)", {{6, 9}}}, {"f(1) = g (2) + h′(3) (2.14)", {{21, 27}}},
      {"see (3) and (4)", {}}, {"x = (1) + 2 (2)", {}},
      {"a+b=c(3)", {}},        {"x (3).", {}},
      {"x (2020)", {}},        {"x (3) (y)", {}},
  };
  for (const auto& [text, label] : cases) EXPECT_EQ(equationLabel(TextView(text)), label) << text;
}

TEST(EquationLabel, MayBeSetOffByAnEmInPlaceOfASpace) {
  Line line = LineBuilder("a+b=c(3)").withUnits();
  line.units[5].x0 += 9.9;
  EXPECT_EQ(equationLabel(line), std::nullopt);
  // A gap of exactly 10 is enough, so the limit itself counts as an em.
  line.units[5].x0 = line.units[4].x1 + 10;
  EXPECT_EQ(equationLabel(line), (Utf16Range{5, 8}));
  // Three units cannot describe eight characters, so the gap is no longer believed.
  line.units.resize(3);
  EXPECT_EQ(equationLabel(line), std::nullopt);
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
