/*
 * Recognises the labels that open captions and the mentions of them in running text, and folds
 * both into one key, so that "Fig. 3" and "图３" both come out as "figure-3". A cheap look at the
 * opening letters decides whether a pattern is tried at all. A numbered match gives the label word
 * as group 1 and the number as group 2, and `key` turns that pair into a kind and a plain number.
 * The patterns and word lists are constants, so the functions can be called in any order.
 */
#include "estimator/scholarly_text/CaptionLabel.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "estimator/scholarly_text/CaptionPatterns.hpp"
#include "estimator/scholarly_text/Openings.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"
#include "platform/text/Unicode.hpp"

namespace quirela::CaptionLabel {

namespace {

using DocumentStructureEstimator::mayOpenWith;

// The joined patterns are arrays padded with NULs, since `join` reserves room for the terminator
// of each piece. Passing the bare pointer ends the pattern at the first NUL.
constinit const Pattern captionRegex(grammar::captionPattern.data());
constinit const Pattern cjkCaptionRegex(grammar::cjkCaptionPattern.data());
constinit const Pattern cjkCompactCaptionRegex(grammar::cjkCompactCaptionPattern.data());
constinit const Pattern cjkUnnumberedCaptionRegex(grammar::cjkUnnumberedCaptionPattern);
constinit const Pattern rtlCaptionRegex(grammar::rtlCaptionPattern.data());
constinit const Pattern mentionRegex(grammar::mentionPattern.data());
constinit const Pattern cjkMentionRegex(grammar::cjkMentionPattern.data());
constinit const Pattern rtlMentionRegex(grammar::rtlMentionPattern.data());
constinit const Pattern listedLabelRegex(grammar::listedLabelPattern);
constinit const Pattern continuedFigureCaptionRegex(grammar::continuedFigureCaptionPattern, Pattern::caseInsensitive);
constinit const Pattern runInHeadRegex(grammar::runInHeadPattern);

// Compared with the whole word once a leading 附, 续 or 續 is gone, so 附图 needs no entry of its own.
// Table words need no list, as `table` is the fallback.
constexpr TextView figureLabelWords[] = {"図", "图", "圖", "شكل", "الشكل", "איור", "תרשים"};
// "Appendix", and "continued" in its two forms.
constexpr std::u32string_view cjkLabelPrefixes = U"附续續";
constexpr TextView appendixPrefix = "附";

// The order carries the value: a digit is worth its index plus one.
constexpr TextView chineseDigits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr TextView chineseTen = "十";

std::optional<int> chineseDigitValue(TextView text) {
  const auto* digit = std::ranges::find(chineseDigits, text);
  if (digit == std::end(chineseDigits)) return std::nullopt;
  return static_cast<int>(digit - std::begin(chineseDigits)) + 1;
}

// One to ninety-nine: a digit, or 十 with an optional digit on either side.
std::optional<int> chineseNumeralValue(TextView text) {
  // Empty pieces must be kept, because they tell 十 with a bare side from a plain digit. 二十三 splits
  // into 二 and 三 and gives 2 * 10 + 3 = 23; 十 alone splits into two empty sides and gives 1 * 10 +
  // 0 = 10.
  const auto isTen = [](Grapheme character) { return character == chineseTen; };
  const std::vector<TextView> sides = text::split(text, isTen, text::EmptyPieces::keep);
  // Without 十 there is one piece, and with two of them there are three. Either way the whole text
  // must then be a single digit.
  if (sides.size() != 2) return chineseDigitValue(text);
  const std::optional<int> tens = sides[0].empty() ? 1 : chineseDigitValue(sides[0]);
  const std::optional<int> ones = sides[1].empty() ? 0 : chineseDigitValue(sides[1]);
  if (!tens || !ones) return std::nullopt;
  return *tens * 10 + *ones;
}

// Maps full-width, Arabic-Indic and extended Arabic-Indic digits to ASCII, and the various dashes
// to one hyphen, so that "3–2" and "3-2" give the same key.
char32_t asciiForm(char32_t scalar) {
  for (const char32_t zero : {U'０', U'\u0660', U'\u06F0'}) {
    if (scalar >= zero && scalar <= zero + 9) return U'0' + (scalar - zero);
  }
  const bool isDash = (scalar >= U'\u2010' && scalar <= U'\u2014') || scalar == U'\u2212' || scalar == U'－';
  if (isDash) return U'-';
  return scalar == U'．' ? U'.' : scalar;
}

Text normalizedNumber(TextView number) {
  // Chinese numerals come first, as 十二 has to become "12" as a whole and not scalar by scalar.
  // Roman numerals are not converted: "IV" stays "IV".
  if (const auto value = chineseNumeralValue(number)) return Text(std::to_string(*value));
  Text plain;
  for (const char32_t scalar : text::scalars(number)) plain += asciiForm(scalar);
  return text::uppercased(plain);
}

std::optional<Match> latinCaptionMatch(TextView text) {
  // These stems must cover each label word of the Latin grammar. A word added there without a stem
  // here, and in `mayHoldLatinLabelWord`, would not reach its pattern.
  if (!mayOpenWith(text, {"fig", "tab", "alg", "scheme"})) return std::nullopt;
  return captionRegex.firstMatch(text);
}

bool opensLikeCJKLabel(TextView text) {
  constexpr std::u32string_view openers = U"附续續図图圖表";
  // The first characters of `cjkLabelWords`. Empty text yields 0, which is not among them.
  return openers.find(text::firstScalar(text).value_or(0)) != openers.npos;
}

std::optional<Match> nonLatinCaptionMatch(TextView text) {
  if (DocumentStructureEstimator::isRTL(text::firstScalar(text).value_or(0))) return rtlCaptionRegex.firstMatch(text);
  if (!opensLikeCJKLabel(text)) return std::nullopt;
  // The pattern that wants a separator or the end of the text after the number goes first; the
  // compact one then takes a title set directly against a figure's number, as in 图3系统结构.
  if (auto match = cjkCaptionRegex.firstMatch(text)) return match;
  return cjkCompactCaptionRegex.firstMatch(text);
}

// How a caption's lower case opens for each kind but a figure.
constexpr TextView tableOpenings[] = {"table", "tab.", "表", "附表", "续表", "續表", "جدول", "الجدول", "טבלה"};
constexpr TextView algorithmOpenings[] = {"algorithm", "alg."};
constexpr TextView schemeOpening = "scheme";

// Where a caption's first bytes, one more than its longest opening, are ASCII, each of them is its own lower case but
// for capitals, and the caption opens with an opening just where those bytes do: no ASCII character takes a mark from
// the one after it. Most captions are told so without lowering the whole of them. Absent for any other caption.
std::optional<Kind> kindOfCaptionOpeningInAscii(std::string_view caption) {
  // The longest opening is the Arabic word for table with its article, 12 bytes in UTF-8, which
  // makes the window 13. A longer opening added to the lists widens it by itself.
  constexpr size_t window = [] {
    size_t longest = schemeOpening.byteCount();
    for (const TextView opening : tableOpenings) longest = std::max(longest, opening.byteCount());
    for (const TextView opening : algorithmOpenings) longest = std::max(longest, opening.byteCount());
    return longest + 1;
  }();
  std::array<char, window> lowered{};
  const size_t length = std::min(caption.size(), window);
  for (size_t at = 0; at < length; ++at) {
    if (static_cast<uint8_t>(caption[at]) >= 0x80) return std::nullopt;
    lowered[at] = ascii::lowercased(caption[at]);
  }
  const std::string_view opening(lowered.data(), length);
  const auto opensWithAny = [&](std::span<const TextView> openings) {
    return std::ranges::any_of(openings, [&](TextView word) { return opening.starts_with(word.bytes()); });
  };
  // These tests must give the same answers as those in `kindOfCaption`, which takes over when this
  // function returns nothing.
  if (opensWithAny(tableOpenings)) return Kind::table;
  if (opensWithAny(algorithmOpenings)) return Kind::algorithm;
  return opening.starts_with(schemeOpening.bytes()) ? Kind::scheme : Kind::figure;
}

// The Latin mention pattern is slow to try at every position of a paragraph, and most paragraphs mention nothing.
bool mayHoldLatinLabelWord(TextView text) {
  for (std::string_view rest = text.bytes(); !rest.empty(); rest.remove_prefix(1)) {
    // Tried at each byte, so "stable" passes through its "tab", and so does a text with a byte
    // beyond ASCII. Only the pattern decides; a false here merely spares the search.
    if (mayOpenWith(rest, {"fig", "tab", "alg", "scheme"})) return true;
  }
  return false;
}

}  // namespace

TextView rawValue(Kind kind) {
  // Indexed by the enumerator, so the order must follow `Kind`. The names are also the first part
  // of the keys.
  constexpr TextView names[] = {"figure", "table", "algorithm", "scheme"};
  return names[static_cast<size_t>(kind)];
}

Kind kindOfLabelWord(TextView labelWord) {
  const Text lowered = text::lowercased(labelWord);
  // Drops one prefix character at most: 续表 becomes 表 and 附图 becomes 图. The view points into
  // `lowered`, which has to outlive it.
  const TextView word = text::droppingFirstGraphemes(lowered, text::startsWithOneOf(lowered, cjkLabelPrefixes) ? 1 : 0);
  if (text::startsWith(word, "fig") || std::ranges::count(figureLabelWords, word) > 0) return Kind::figure;
  if (text::startsWith(word, "alg")) return Kind::algorithm;
  return text::startsWith(word, "scheme") ? Kind::scheme : Kind::table;
}

Kind kindOfCaption(TextView captionText) {
  if (const auto kind = kindOfCaptionOpeningInAscii(captionText.bytes())) return *kind;
  const Text lowered = text::lowercased(captionText);
  if (text::startsWithAny(lowered, tableOpenings)) return Kind::table;
  if (text::startsWithAny(lowered, algorithmOpenings)) return Kind::algorithm;
  return text::startsWith(lowered, schemeOpening) ? Kind::scheme : Kind::figure;
}

Text key(TextView labelWord, TextView number) {
  // 附表2 becomes "table-A2", the key that "Table A2" gets. The "continued" prefixes leave no trace,
  // so 续表3 shares "table-3" with the table it continues.
  const TextView separator = text::startsWith(labelWord, appendixPrefix) ? "-A" : "-";
  return rawValue(kindOfLabelWord(labelWord)) + separator + normalizedNumber(number);
}

std::optional<Text> captionKey(TextView text) {
  std::optional<Match> match = latinCaptionMatch(text);
  if (!match) match = nonLatinCaptionMatch(text);
  if (!match) return std::nullopt;
  // Both groups take part in each match of the caption patterns tried here. The unnumbered CJK
  // pattern is not among them, so a caption such as "图 系统结构" passes `isCaption` but has no key.
  return key(match->group(1)->text, match->group(2)->text);
}

bool isCaption(TextView text) {
  // A text such as "Figure S1: Spectra; Table S1: Yields" opens like a caption but lists several
  // floats, and the second label after the semicolon rules it out.
  if (latinCaptionMatch(text)) return !listedLabelRegex.occursIn(text);
  return nonLatinCaptionMatch(text) || (opensLikeCJKLabel(text) && cjkUnnumberedCaptionRegex.occursIn(text));
}

bool isLettered(TextView number) {
  const auto first = text::firstGrapheme(number);
  return first && first->isLetter() && std::ranges::any_of(text::graphemes(number), &Grapheme::isNumber);
}

bool captionNumberIsLettered(TextView text) {
  // Only the Latin pattern is asked, so 附表2 does not count as lettered although its key holds an
  // "A".
  const auto match = latinCaptionMatch(text);
  return match && isLettered(match->group(2)->text);
}

bool continuesFigureCaption(TextView text) { return continuedFigureCaptionRegex.occursIn(text); }

bool isExcusedFromRegion(TextView captionText) {
  return captionNumberIsLettered(captionText) || isAlsoSetInRunningText(kindOfCaption(captionText)) ||
         continuesFigureCaption(captionText);
}

std::vector<Mention> mentionMatches(TextView text) {
  std::vector<Mention> mentions;
  // Each pattern wants label words of its own script, so no mention is collected twice. The
  // results are appended pattern by pattern and are not sorted by position afterwards.
  const auto collect = [&](const Pattern& pattern) {
    for (const Match& match : pattern.allMatches(text)) {
      mentions.push_back({match.range(), match.group(1)->text, match.group(2)->text});
    }
  };
  if (mayHoldLatinLabelWord(text)) collect(mentionRegex);
  if (DocumentStructureEstimator::containsCJK(text)) collect(cjkMentionRegex);
  if (DocumentStructureEstimator::containsRTL(text)) collect(rtlMentionRegex);
  return mentions;
}

bool startsWithRunInHead(TextView text) {
  // The stems cover the words of `runInHeadPattern`, "pro" serving both Proposition and Proof.
  // They ignore case but the pattern does not, so "theorem 3." passes this test and fails the
  // next.
  return mayOpenWith(text, {"theo", "lem", "cor", "pro", "def", "rem", "exa", "ass", "cla", "conj", "obs"}) &&
         runInHeadRegex.occursIn(text);
}

}  // namespace quirela::CaptionLabel
