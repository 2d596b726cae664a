// Section numbers and the heading of a reference list. A number that opens a CJK line is as often a count or a measure
// ("3 年", "5 kg，") as a section number; what follows it tells which.
#include <algorithm>
#include <span>

#include "estimator/scholarly_text/Openings.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

// Group 1 is the number without its closing point. "2.1. Methods" matches with "2.1"; "2 MB" has
// too few letters after the capital, and "2024 Results" too many digits.
constinit const Pattern numberedHeadingPattern(
    R"(^(\d{1,2}(?:\.\d{1,2}){0,4})\.?\s+)"
    R"((?:[A-Z][A-Za-z]{2,}|(?:On|In|An|At|To|Of|By|De|La|Le|El|Un|Du|Di|Au|Im|Zu|Um)\b))");
// Hiragana straight after the counter means that a sentence goes on, so "第3章では" is rejected while
// "第3章 方法" passes.
constinit const Pattern daiHeadingPattern("^第[0-9０-９一二三四五六七八九十]{1,3}[節节章部編编篇卷](?![ぁ-ん])");
// Group 2 is just the first character of the title, and it ends the match; `cjkHeadingDepth`
// relies on that to find where the title starts.
constinit const Pattern cjkNumberedHeadingPattern(R"(^([0-9０-９]{1,2}(?:[.．][0-9０-９]{1,2}){0,4})[.．]?\s+(\S))");
constinit const Pattern rtlNumberedHeadingPattern(
    R"(^([0-9\u0660-\u0669\u06F0-\u06F9]{1,2}(?:[.][0-9\u0660-\u0669\u06F0-\u06F9]{1,2}){0,4})[.]?\s+(\S))");

// Anchored at both ends, so that the heading must fill the line: "7. References" matches,
// "References to earlier work" does not.
constinit const Pattern referencesHeadingPattern(
    R"(^(?:[■□▪▫◼◻◾◽⬛●○◆◇•‣▶►★☆]\s*)?)"
    R"((?:[0-9０-９\u0660-\u0669\u06F0-\u06F9]+(?:[.．][0-9０-９\u0660-\u0669\u06F0-\u06F9]+)*[.．]?\s+)"
    R"(|第[0-9０-９一二三四五六七八九十]{1,3}[節节章]\s*)?)"
    R"((?:(?:Supplementary|Supplemental|Supporting|Additional|Appendix)\s+)?)"
    R"((References\s+and\s+Notes|Notes\s+and\s+References|References|Bibliography|Works Cited)"
    "|参考文献|引用文献|参考・引用文献|文献一覧|參考文獻|参考资料"
    "|المراجع|المصادر|قائمة المراجع|ביבליוגרפיה|מקורות|רשימת מקורות"
    R"()\s*$)",
    Pattern::caseInsensitive);

constexpr std::u32string_view cjkUnitCharacters =
    U"年月日時分秒件人円歳割番頁版号回名社条項期次点個台万億兆位カヶつ％%";
constexpr TextView cjkCountWords[] = {"カ国", "ヶ国", "か国", "万人", "億人", "万円", "億円"};

constexpr std::u32string_view zhCounterCharacters = U"个节章篇种类项";
// These begin with a counter but name things.
constexpr TextView zhCounterTitleWords[] = {"个人", "个体", "个性", "个案", "个别", "个例", "节点", "节能",
                                            "节约", "节省", "节奏", "节律", "节拍", "节流", "章节", "篇章",
                                            "篇幅", "种群", "种子", "种类", "种植", "种质", "类别", "类型",
                                            "类脑", "类人", "类比", "类似", "项目"};
// "Micro" is written with the Greek letter or with the micro sign.
constexpr TextView zhLatinUnits[] = {
    "m",   "cm",  "mm",  "km",  "nm",  "\u03BCm", "\u00B5m", "s",  "ms", "\u03BCs", "\u00B5s", "ns",  "min", "h",  "Hz",
    "kHz", "MHz", "GHz", "ft",  "g",   "mg",      "kg",      "W",  "kW", "MW",      "mW",      "V",   "kV",  "mV", "mA",
    "dB",  "dBm", "Pa",  "kPa", "MPa", "GPa",     "KB",      "MB", "GB", "TB",      "fps",     "rpm", "°",   "°C", "℃"};

constexpr size_t digitsInThousandsGroup = 3;

// A text cut before its first character of another kind.
struct LeadingRun {
  TextView run;
  std::optional<Grapheme> next;
};

LeadingRun leadingRun(TextView text, bool (*belongs)(Grapheme)) {
  const TextView run = text::prefixWhile(text, belongs);
  return {run, text::firstGrapheme(text.bytes().substr(run.byteCount()))};
}

bool isSectionDigit(Grapheme character) { return character.isOneOf(U"0123456789０１２３４５６７８９"); }

// A unit character alone proves little, as it may open a noun: 回 in "2 回帰分析" is followed by
// another kanji, so the line can still be a heading. In "3 年の" the hiragana shows a count. The
// two-character count words are tried first because their second character would fail this test.
bool startsWithCJKCounter(TextView tail) {
  if (text::startsWithAny(tail, cjkCountWords)) return true;
  if (!text::startsWithOneOf(tail, cjkUnitCharacters)) return false;
  const auto next = text::firstGrapheme(text::droppingFirstGraphemes(tail, 1));
  if (!next || next->isWhitespace() || next->isNumber()) return true;
  const char32_t scalar = next->firstScalar();
  const bool isHiragana = scalar >= 0x3040 && scalar <= 0x309F;
  return isHiragana || isCJKPunctuation(scalar);
}

// A counter counts, unless it opens a noun or a CJK title follows it after a space, as in "3 节 方法".
bool counterCounts(TextView tail) {
  if (text::startsWithAny(tail, zhCounterTitleWords)) return false;
  // Without a space the counter counts, as in "3 个样本"; so it does at the end of the text or before
  // something that is not CJK, as in "3 个 CPU".
  const auto [space, next] =
      leadingRun(text::droppingFirstGraphemes(tail, 1), [](Grapheme c) { return c.isWhitespace(); });
  return space.empty() || !next || !containsCJK(*next);
}

// Catches numbers grouped by spaces: in "1 000 个样本" the pattern takes "1" as the section number,
// and the tail starts with "000".
bool startsWithThousandsGroup(TextView tail) {
  const auto [digits, next] = leadingRun(tail, isSectionDigit);
  const bool precedesAsciiLetter = next && next->byteCount() == 1 && next->isLetter();
  return text::graphemeCount(digits) == digitsInThousandsGroup && !precedesAsciiLetter;
}

// The whole run must be a unit, so "mm" is never read as "m". "5 kg，" is a measure; in "5 kg 样本" a
// space follows the unit, and this test does not apply.
bool startsWithUnitThatEndsClause(TextView tail) {
  const auto [unit, next] = leadingRun(tail, [](Grapheme c) { return c.isLetter() || c.isOneOf(U"°℃"); });
  if (std::ranges::find(zhLatinUnits, unit) == std::end(zhLatinUnits)) return false;
  return !next || isCJKPunctuation(next->firstScalar()) || next->isOneOf(U"),.;:");
}

bool startsWithChineseCount(TextView tail, bool afterInteger) {
  if (text::startsWithOneOf(tail, zhCounterCharacters)) return counterCounts(tail);
  return (afterInteger && startsWithThousandsGroup(tail)) || startsWithUnitThatEndsClause(tail);
}

// One level more than there are points, ASCII or full-width: "2.1" and "２．１" both give 2.
int64_t levelsOfNumber(const Match& heading) {
  const auto isPoint = [](char32_t scalar) { return scalar == U'.' || scalar == U'．'; };
  return 1 + std::ranges::count_if(text::scalars(heading.group(1)->text), isPoint);
}

std::optional<int64_t> cjkHeadingDepth(TextView text) {
  const auto heading = cjkNumberedHeadingPattern.firstMatch(text);
  if (!heading) return std::nullopt;
  const int64_t levels = levelsOfNumber(*heading);
  // The match starts at the start of the text and ends with group 2, so the difference of their
  // lengths is the byte offset of the title.
  const TextView tail = text.bytes().substr(heading->text().byteCount() - heading->group(2)->text.byteCount());
  if (startsWithCJKCounter(tail)) return std::nullopt;
  // Kana mark the text as Japanese, and the Chinese counters are then not consulted. Only a number
  // of one level can be the head of a thousands group.
  if (!containsKana(text) && startsWithChineseCount(tail, levels == 1)) return std::nullopt;
  return levels;
}

std::optional<int64_t> rtlHeadingDepth(TextView text) {
  const auto heading = rtlNumberedHeadingPattern.firstMatch(text);
  // The pattern takes any character as the start of a title, so the script is checked here.
  if (!heading || !containsRTL(heading->group(2)->text)) return std::nullopt;
  return levelsOfNumber(*heading);
}

}  // namespace

std::optional<int64_t> numberedHeadingDepth(TextView text) {
  // Must come before the digit test, which would turn away a line that opens with "第".
  if (text.bytes().starts_with("第") && daiHeadingPattern.occursIn(text)) return 1;
  if (!opensWithDigit(text)) return std::nullopt;
  // The Latin pattern goes first: "2 Methods 方法" gets its depth here and skips the tests for
  // counts.
  if (const auto heading = numberedHeadingPattern.firstMatch(text)) return levelsOfNumber(*heading);
  if (containsCJK(text)) return cjkHeadingDepth(text);
  return containsRTL(text) ? rtlHeadingDepth(text) : std::nullopt;
}

bool isReferencesHeading(TextView text) { return referencesHeadingPattern.occursIn(text); }

}  // namespace quirela::DocumentStructureEstimator
