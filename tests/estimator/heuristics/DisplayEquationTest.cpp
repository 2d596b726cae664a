/*
 * Checks which lines count as a displayed equation, alone through `isDisplayEquation` and as a
 * group of fragments through `clusterQualifies`. The builders lay each line in one column from 100
 * to 400, and the tables mostly pair cases that sit just on either side of a limit. A changed
 * limit therefore shows up as one failing neighbour.
 */
#include "estimator/heuristics/DisplayEquation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;

// A line of the column that reaches from 100 to 400.
LineBuilder spanning(TextView text, double left, double right) {
  // Indent and width are set by hand, as no pass has measured a column here. They must agree with
  // `left` and with the column's edges.
  return LineBuilder(text)
      .at(left, 400)
      .width(right - left)
      .with(&Line::columnIndent, left - 100)
      .with(&Line::columnWidth, 300);
}

LineBuilder centred(TextView text) { return spanning(text, 200, 300); }
LineBuilder toMargin(TextView text) { return spanning(text, 200, 400); }
LineBuilder inMathFonts(TextView text, double share) { return centred(text).with(&Line::mathFontRatio, share); }

TEST(DisplayEquation, JudgesANumberedLine) {
  // A numbered line has to come close to the right margin: ending at 364 leaves 36 of the 300 free
  // and passes, 363 leaves 37 and fails. With a width of 0 or NaN there is no margin to measure
  // against, and the line is not refused for it. A number alone may also stand at the left edge,
  // up to 3 in.
  const struct {
    Line line;
    bool isDisplay;
  } cases[] = {
      {toMargin("a = b (1)"), true},
      {spanning("a = b (2)", 200, 364), true},
      {spanning("a = b (3)", 200, 363), false},
      {centred("a = b (4)").with(&Line::columnWidth, 0), true},
      {centred("a = b (5)").with(&Line::columnWidth, NAN), true},
      {toMargin("a = b (6)").with(&Line::isInlineTail, true), false},
      {spanning("(7)", 103, 118), true},
      {spanning("(8)", 104, 119), false},
      {toMargin("a b (9)"), false},
      {toMargin("with some a = b + c (1)"), true},
      {toMargin("with some more a = b + c (1)"), false},
      {toMargin("a = something different (1)"), false},
      {toMargin("a = something different (2)").with(&Line::mathFontRatio, 0.2), true},
      {toMargin("a = something different (3)").withUnits(FaceClass::mathRoman), true},
      {toMargin("a = something b c d e (1)"), true},
      {toMargin("a = something b c d e f (1)"), false},
  };
  // The text is the only label of a failing case, which is why equal formulas carry different
  // numbers.
  for (const auto& c : cases) EXPECT_EQ(isDisplayEquation(c.line), c.isDisplay) << c.line.text.bytes();
}

TEST(DisplayEquation, JudgesAnUnnumberedLine) {
  // The length limit counts characters, not bytes: 239 letters and é are 240 characters in 241
  // bytes and pass. Without math fonts, an indent of 12 is enough and 11 is not, and "ab ≤ c + d"
  // has six glyphs where the refused "a ≤ c + d" has five.
  const struct {
    Line line;
    bool isDisplay;
  } cases[] = {
      {inMathFonts("with some x", 0.5), true},
      {inMathFonts("with some y", 0.49), false},
      {inMathFonts("with some z", NAN), false},
      {inMathFonts("with some more x", 1), false},
      {inMathFonts("a=1 b=2 c=3", 1), false},
      {inMathFonts("  ", 1), false},
      {inMathFonts(Text(std::string(239, 'x')) + "é", 1), true},
      {inMathFonts(Text(std::string(241, 'x')), 1), false},
      {spanning("ab ≤ c + d", 112, 300), true},
      {spanning("ab ≤ c + e", 111, 300), false},
      {centred("a ≤ c + d"), false},
      {centred("ab = c + d"), false},
      {centred("ab ← c + d"), false},
      {centred("abc ≤ de + fg"), false},
      {centred("α ≤ β + γ else"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDisplayEquation(c.line), c.isDisplay) << c.line.text.bytes();
}

TEST(DisplayEquation, JudgesTheFragmentsOfAClusterTogether) {
  // Eight glyphs in a math face. Against "when" and "else", also eight, they hold half of the
  // cluster and it passes; "when" and "other" make nine, and it fails.
  const Line italic = centred("a = bcd efg").withUnits(FaceClass::math);
  // Shares in math fonts are weighed by glyphs: 0.9 of three glyphs among six is 45 per cent,
  // short of half.
  const struct {
    const char* name;
    std::vector<Line> fragments;
    bool qualifies;
  } cases[] = {
      {"nothing", {}, false},
      {"a number alone", {toMargin("(4)")}, true},
      {"a number short of the margin", {spanning("(4)", 348, 363)}, false},
      {"a number and a letter", {centred("x"), toMargin("(4)")}, false},
      {"a number and a sign", {centred("+"), toMargin("(4)")}, true},
      {"a legend", {inMathFonts("α=1 β=2", 1), inMathFonts("γ=3", 1)}, false},
      {"five glyphs", {inMathFonts("a b c", 1), inMathFonts("d e", 1)}, false},
      {"half in math fonts", {inMathFonts("a b c", 1), inMathFonts("d e f", 0)}, true},
      {"less than half", {inMathFonts("a b c", 0.9), inMathFonts("d e f", 0)}, false},
      {"a left arrow relates", {centred("ab ←"), centred("c + d")}, true},
      {"no relation", {centred("ab ×"), centred("c + d")}, false},
      {"no witness", {centred("ab ="), centred("c + d")}, false},
      {"too few signs", {centred("abc ≤"), centred("def ghi")}, false},
      {"one word", {centred("α ≤ β"), centred("else")}, true},
      {"two words", {centred("α ≤ β when"), centred("else")}, false},
      {"two words among math faces", {italic, centred("when").withUnits(), centred("else").withUnits()}, true},
      {"a line of prose among them", {italic, centred("when else").withUnits()}, false},
      {"mostly text faces", {italic, centred("when").withUnits(), centred("other").withUnits()}, false},
      {"no italic math", {centred("a ≤ bcd efg hij").withUnits(FaceClass::mathRoman)}, false},
  };
  for (const auto& c : cases) {
    std::vector<size_t> all(c.fragments.size());
    std::iota(all.begin(), all.end(), size_t{0});
    EXPECT_EQ(clusterQualifies(LineFacts(c.fragments), all, 400, 300), c.qualifies) << c.name;
  }
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
