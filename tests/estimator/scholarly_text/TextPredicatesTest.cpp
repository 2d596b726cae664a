/*
 * Checks three readings of a line through tables of short texts in several scripts: how many prose
 * words it holds, how deep its section number goes, and whether it heads a reference list. Prose
 * words are also counted on a Line, where the faces of its units can take words out of the count.
 */
#include "estimator/scholarly_text/TextPredicates.hpp"

#include <gtest/gtest.h>

#include <span>

#include "support/LineBuilder.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

using test::LineBuilder;

TEST(ProseWords, AreLongPlainWordsInAnyScript) {
  // Chinese characters count in pairs, rounded down: seven of them and "shown" give 3 + 1 = 4.
  // Three-letter words and words with capitals inside add nothing.
  const std::pair<const char*, int64_t> cases[] = {
      {" \t", 0},
      {"the cat sat", 0},
      {"Results are shown below", 3},
      {"well-known (example),", 3},
      {"Abstract ABSTRACT abstract", 3},
      {"e.g. don't word2vec", 0},
      {"JavaScript iPhone LaTeX", 0},
      {"naïve cafe\u0301s", 0},
      {"first\u00A0second", 2},
      {"שלום אב", 1},
      {"שלום,", 0},
      {"实验结果分析。", 3},
      {"实验结果分析表 shown", 4},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(proseWordCount(text), count) << text;
}

TEST(ProseWords, LeaveOutWhatALineSetsAsMathematics) {
  Line line = LineBuilder("𝑥value cosine").withUnits();
  EXPECT_EQ(proseWordCount(line), 2);
  // The last six units are exactly "cosine", so only "value" is left.
  for (UnitGeometry& unit : std::span(line.units).last(6)) unit.face = FaceClass::mathRoman;
  EXPECT_EQ(proseWordCount(line), 1);

  // This text has 19 UTF-16 units against the 14 built, so the faces set above cannot be matched
  // to its letters.
  line.text = "plain values cosine";
  EXPECT_EQ(proseWordCount(line), 3) << "units that do not fit the text are ignored";
}

TEST(Headings, TakeTheirDepthFromTheSectionNumber) {
  // Depth is the number of parts, and a closing dot adds none: "4.1.2." gives 3. A counter
  // character that begins a longer word does not make a measure: "3 年代測定" is a heading, "3 年" is
  // not.
  const std::pair<const char*, int64_t> cases[] = {
      {"1 Introduction", 1},   {"2.3 Methods", 2},  {"4.1.2. On the limit", 3}, {"第3章 方法", 1}, {"3 方法", 1},
      {"２．１\u3000実験", 2}, {"3 年代測定", 1},   {"3 个 苹果", 1},           {"3 节点选择", 1}, {"5 kg 方法", 1},
      {"1.2 100 米", 2},       {"2 章はじめに", 1}, {"٣.١ المقدمة", 2},         {"٣ Methods", 1},
  };
  for (const auto& [text, depth] : cases) EXPECT_EQ(numberedHeadingDepth(text), depth) << text;
}

TEST(Headings, AreNotCountsOrMeasures) {
  for (const char* text : {"", "12 apples", "123 Main", "2 Is it", "第3章では", "3 年", "3年", "3 年に", "3 カ国",
                           "3 个苹果", "2 章方法", "1 000 人", "5 kg，", "5 °C。", "5 kg", "٣ apples المقدمة"}) {
    EXPECT_EQ(numberedHeadingDepth(text), std::nullopt) << text;
  }
}

TEST(Headings, OfAReferenceListStandAlone) {
  for (const char* text : {"References", "7. BIBLIOGRAPHY ", "■ Supplementary References", "References and Notes",
                           "第5章\u3000参考文献", "٣ قائمة المراجع"}) {
    EXPECT_TRUE(isReferencesHeading(text)) << text;
  }
  for (const char* text : {"", "References to it", "See References", "7References"}) {
    EXPECT_FALSE(isReferencesHeading(text)) << text;
  }
}

}  // namespace
}  // namespace quirela::DocumentStructureEstimator
