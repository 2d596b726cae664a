/*
 * Checks how caption text is recognised and turned into keys such as figure-3, in Latin, Chinese,
 * Arabic and Hebrew script. Whole captions are tested for being one, for their key and for their
 * kind, and running text for the mentions inside it. Two further tests cover captions excused from
 * a region and the run-in heads of statements.
 */
#include "estimator/scholarly_text/CaptionLabel.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quirela::CaptionLabel {
namespace {

std::string mentionedKeys(TextView text) {
  std::string keys;
  for (const Mention& mention : mentionMatches(text)) {
    keys += keys.empty() ? "" : " ";
    keys += key(mention.labelWord, mention.number).bytes();
  }
  return keys;
}

// Digits of other scripts and widths become plain ones and Chinese numerals are converted, so 二十三
// gives 23, while Roman numerals stay as written. The prefix 附 adds an A to the number. For
// figures a part after the dot is dropped, so 3.2A gives 3, but a scheme keeps its 2.1.
TEST(CaptionLabel, KeysACaptionByKindAndPlainNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"Figure 3. Results", "figure-3"},    {"Figure 3, continued", "figure-3"},
      {"Fig.3.2A Detail", "figure-3"},      {"Figure3: Results", "figure-3"},
      {"Table S2: Data", "table-S2"},       {"TABLE IV", "table-IV"},
      {"Alg. A.1 Search", "algorithm-A.1"}, {"SCHEME 2.1", "scheme-2.1"},
      {"图3 实验结果", "figure-3"},         {"图3实验结果", "figure-3"},
      {"図３－１：装置", "figure-3-1"},     {"图3(a) 装置", "figure-3"},
      {"附图二十三 装置", "figure-A23"},    {"續表十 数据", "table-10"},
      {"شكل ٣: النتائج", "figure-3"},       {"טבלה 1", "table-1"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_TRUE(isCaption(text)) << text;
    EXPECT_EQ(captionKey(text).value_or("").bytes(), expected) << text;
  }
}

// What follows the number decides: a comma before "continued" still makes a caption above, while
// one before "but" does not.
TEST(CaptionLabel, IsNotASentenceThatOpensWithAMention) {
  for (const char* text : {"", "Figure 3 shows the results", "(Figure 3)", "Figure 3) and", "Figure 3, but",
                           "Figure 3a", "Figure 1 Figure 2", "FIG. 1", "图3 所示", "图3 是装置", "图3给出结果",
                           "图3装置很大，因此", "表3结果", "表一般", "図 の"}) {
    EXPECT_FALSE(isCaption(text)) << text;
    EXPECT_FALSE(captionKey(text)) << text;
  }
}

// A caption without a number has no key, and a text that runs two captions together is no caption
// but still has the key of the first. A caller must therefore test for both.
TEST(CaptionLabel, ACaptionAndAKeyNeedNotComeTogether) {
  EXPECT_TRUE(isCaption("图 实验装置"));
  EXPECT_FALSE(captionKey("图 实验装置"));
  EXPECT_FALSE(isCaption("Figure 2: Growth; Figure 3: Yield"));
  EXPECT_EQ(captionKey("Figure 2: Growth; Figure 3: Yield"), "figure-2");
}

// An opening whose last letter carries a mark is another word.
TEST(CaptionLabel, ReadsTheKindFromTheStartOfACaption) {
  // Figure is also the answer for text that opens with no known word, and a single leading space
  // is enough for that.
  const std::pair<const char*, Kind> cases[] = {{"TABLE 1", Kind::table},
                                                {"附表1", Kind::table},
                                                {"الجدول 2", Kind::table},
                                                {"Alg. 2", Kind::algorithm},
                                                {"Scheme 1", Kind::scheme},
                                                {" Table 1", Kind::figure},
                                                {"table", Kind::table},
                                                {"ALGORITHM", Kind::algorithm},
                                                {"Tabular data", Kind::figure},
                                                {"Table\u0301 1", Kind::figure},
                                                {"Algorithm\u0301", Kind::figure},
                                                {"Tables of Tab. 2", Kind::table}};
  for (const auto& [text, kind] : cases) EXPECT_EQ(kindOfCaption(text), kind) << text;
}

TEST(CaptionLabel, FindsMentionsScriptByScript) {
  const std::pair<const char*, const char*> cases[] = {
      {"see Fig.3 and table 4.1", "figure-3 table-4.1"},
      {"in Figure IV", "figure-IV"},
      {"the table I made, a configure 3", ""},
      {"见Figure 2所示", "figure-2"},
      {"איור 7 如图十二所示 Tab. 1", "table-1 figure-12 figure-7"},
      {"地图3 代表2", ""},
  };
  // Keys come out by script, not by place in the text: the Latin mention stands last in the mixed
  // example but is listed first, then the Chinese and then the Hebrew one.
  for (const auto& [text, keys] : cases) EXPECT_EQ(mentionedKeys(text), keys) << text;
  // Ranges count UTF-16 units and exclude their end. The mathematical letter takes two units, so
  // "Fig." starts at 6, and the final full stop is left out.
  EXPECT_EQ(mentionMatches("𝑥 in Fig. 3."), (std::vector<Mention>{{{6, 12}, "Fig.", "3"}}));
}

TEST(CaptionLabel, ExcusesLetteredSchemeAndContinuedCaptionsFromARegion) {
  for (const char* text : {"Figure S1. Extra", "Fig. A.1: Setup", "Scheme 2. Synthesis", "Figure 3 (continued)",
                           "Fig. 2. Cont.", "FIGURE 3. CONTINUED"}) {
    EXPECT_TRUE(isExcusedFromRegion(text)) << text;
  }
  // Being continued excuses a figure but not a table, and the lettered number does not excuse the
  // Chinese caption.
  for (const char* text : {"Figure 3. Results", "Table IV", "Table 2 (continued)", "图S2"}) {
    EXPECT_FALSE(isExcusedFromRegion(text)) << text;
  }
}

TEST(CaptionLabel, KnowsTheRunInHeadsOfStatements) {
  for (const char* text : {"Theorem 3.1. Let", "Lemma A.2:", "Corollary 1.", "Proposition 2.Let", "Proof of Theorem 2.",
                           "Definition (Compact set). A", "Remark.", "Example 4.", "Assumption 1.", "Claim.",
                           "Conjecture.", "Observation 5."}) {
    EXPECT_TRUE(startsWithRunInHead(text)) << text;
  }
  // A head needs a capital and a closing mark. The dot inside 3.1 does not count as one.
  for (const char* text : {"Lemma", "Theorems are", "theorem 1.", "Theorem 3.1 implies"}) {
    EXPECT_FALSE(startsWithRunInHead(text)) << text;
  }
}

}  // namespace
}  // namespace quirela::CaptionLabel
