// The grammar of caption labels, for CaptionLabel.cpp alone. Wherever a pattern captures, the first group is the label
// word and the second the number.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace quirela::CaptionLabel::grammar {

// Joins NUL-terminated pieces at compile time.
template <class... Pieces>
constexpr auto join(const Pieces&... pieces) {
  std::array<char, (sizeof(Pieces) + ...)> source{};
  char* end = source.data();
  for (const std::string_view piece : {std::string_view(std::data(pieces))...}) end = std::ranges::copy(piece, end).out;
  return source;
}

// Latin.

constexpr char labelWords[] = R"(Figure|Fig\.?|FIGURE|Table|TABLE|Tab\.|Algorithm|ALGORITHM|Alg\.|Scheme|SCHEME)";

// White space, or nothing in "Fig.3" and "Figure3:".
constexpr char labelSeparator[] = R"((?:\s+|(?<=\.)(?=[0-9])|(?=[0-9]+[.:](?![a-z0-9](?!\))))))";

constexpr char labelNumber[] = R"([0-9]+(?:\.[0-9]+)*(?!\.[0-9]))"           // "3.2"
                               R"(|[0-9]+(?=\.[0-9]+[A-Z]))"                 // the 3 of "3.2A"
                               R"(|[A-Z]\.?[0-9]+(?:\.[0-9]+)*(?!\.[0-9]))"  // "S1", "A.2"
                               "|[IVXLCDM]+";

// A sentence goes on after its mention: "Figure 3)", "Figure 3 shows", "Figure 3, but".
constexpr char captionGuard[] = R"((?![)\];])(?!\s+[a-z])(?!,(?!\s*[Cc]ont)))";

constexpr auto notBeforeSecondLabel =
    join(R"((?!\s+(?:)", labelWords, ")", labelSeparator, "(?:", labelNumber, R"()\b))");

constexpr auto captionPattern =
    join("^(", labelWords, ")", labelSeparator, "(", labelNumber, R"()\b)", captionGuard, notBeforeSecondLabel);

constexpr char mentionEnd[] = R"((?:\b|(?=[\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}])))";

// In "the table I made" no float is meant: a roman numeral needs its label word in a form that captions use.
constexpr auto notPlainWordBeforeNumeral =
    join("(?!(?!", labelWords, ")(?i:", labelWords, ")", labelSeparator, "[IVXLCDM]+", mentionEnd, R"((?!\.[0-9])))");

constexpr auto mentionPattern = join("(?<![A-Za-z])", notPlainWordBeforeNumeral, "((?i:", labelWords, "))",
                                     labelSeparator, "(", labelNumber, ")", mentionEnd);

// A further float after a semicolon, as in a list of supplementary material.
constexpr char listedLabelPattern[] =
    R"(;\s*(?:and\s+)?(?:Figure|Fig\.?|Table|Tab\.|Video|Movie|Scheme|File|Data|Text|Note))"
    R"(\s+[A-Z]?\.?[0-9]+[A-Za-z]?\s*[:.])";

constexpr char continuedFigureCaptionPattern[] =
    R"(^\s*(?:Figure|Fig\.?|Scheme)\s*[0-9]+(?:[.\-–][0-9]+)*[.:,]?\s*\(?(?:continued|cont\.))";

constexpr char runInHeadPattern[] =
    "^(?:Theorem|Lemma|Corollary|Proposition|Definition|Proof|Remark|Example|Assumption|Claim|Conjecture|Observation)"
    R"((?:\s+of\s+[A-Z][a-z]+)?(?:\s+(?:[A-Z]\.?)?\d+(?:\.\d+)*)?(?:\s*\([^)]{1,60}\))?\s*[.:](?:\s|$|(?=[A-Z])))";

// Chinese and Japanese.

constexpr char cjkLabelWords[] = "附图|附圖|附表|续表|續表|续图|續圖|図|图|圖|表";
constexpr char zhFigureWords[] = "附图|附圖|续图|續圖|图|圖";

constexpr char cjkDigits[] = "[0-9０-９]+(?:[-－‐‑‒–—−.．][0-9０-９]+)?(?![0-9０-９])";

// One to ninety-nine, where it is not the start of a longer numeral or of a word such as 一般.
constexpr char zhNumeral[] =
    "(?:[二三四五六七八九]?十[一二三四五六七八九]?|[一二三四五六七八九])"
    "(?![一二三四五六七八九十百千万萬零〇两兩ぁ-んァ-ン])"
    "(?![样樣般些致起直定切旦覧览覽个個次种種下步部方边邊系张張幅篇份项項条條组組者维維角周面分足])";

constexpr auto cjkNumber = join("(?:", cjkDigits, "|", zhNumeral, ")");

// The verbs, particles and conjunctions with which a Chinese sentence goes on after a mention.
constexpr char zhProseWords[] =
    "(?:[为為是的和与與及至或描说說揭呈以已被由就都又仅僅只将將把从從里裡还還也即则則]"
    "|所(?![得有])|中(?![国國心间間文英日华華部])|在(?![线線])"
    "|表明|展示|显示|顯示|可知|可以|可见|可見|反映|通过|通過|给出|給出|列出)";

// After a Han character, only one that introduces a mention will do: 代表 and 地图 are ordinary words.
constexpr auto cjkMentionPattern = join(R"((?:(?<![\p{Han}])|(?<=[如见見由据據从從在和与與及参參同至或对對较]))()",
                                        cjkLabelWords, R"()\s*()", cjkNumber, ")");

constexpr auto zhSpacedProse = join("(?!(?:", zhFigureWords, R"()\s*)", cjkNumber, R"(\s+)", zhProseWords, ")");

// A separator, the end of the text, or a panel letter as in "图3(a)".
constexpr auto cjkLabelEnd =
    join(R"((?=[\s:：.．、。）)〕】]|[(（][^()（）]{1,6}[)）](?:[\s:：]|$|(?!)", zhProseWords, R"()\p{Han})|$))");

constexpr char notBeforeZhVerb[] = R"((?!\s*(?:所示|所列|中的|为|為(?![替政])|给出|給出|显示|顯示|可知|可以|可见|列出)"
                                   "|说明|說明|描述|揭示|呈现|呈現|通过))";

constexpr auto cjkCaptionPattern =
    join("^", zhSpacedProse, "(", cjkLabelWords, R"()\s*()", cjkNumber, ")", cjkLabelEnd, notBeforeZhVerb);

// A title set directly against the number, without the punctuation of a sentence.
constexpr auto cjkCompactCaptionPattern =
    join("^(", zhFigureWords, R"()\s*()", cjkDigits, ")(?!", zhProseWords, R"()(?=\p{Han}[^，。；了]*$))");

constexpr char cjkUnnumberedCaptionPattern[] = R"(^(図|图|圖|表)\s+(?![ぁ-ん0-9０-９])\S)";

// Arabic and Hebrew.

constexpr char rtlLabelWords[] = "شكل|الشكل|جدول|الجدول|איור|תרשים|טבלה";
constexpr char rtlDigit[] = R"([0-9\u0660-\u0669\u06F0-\u06F9])";

constexpr auto rtlLabel = join("(", rtlLabelWords, R"()\s*()", rtlDigit, "+)");
constexpr auto rtlMentionPattern = join(rtlLabel, "(?!", rtlDigit, ")");
constexpr auto rtlCaptionPattern = join("^", rtlLabel, R"((?=[\s:.\u060C–—\-]|$))");

}  // namespace quirela::CaptionLabel::grammar
