/*
 * Judges whether a line holds mathematics and finds the equation number that closes it. The
 * character tests rest on one list of symbols, and the line tests add what the glyphs tell: their
 * faces, script runs and dropped glyphs. Both forms of `equationLabel` share `closingNumber`,
 * which finds the candidate, and differ only in what they accept as the gap before it.
 */
#include "estimator/scholarly_text/MathSigns.hpp"

#include <algorithm>
#include <array>

#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

// The Greek letters that look like Latin ones are left out.
constexpr std::u32string_view mathSymbols =
    U"=+−–×÷·∑∏∫√∂∇≤≥≠≈≡∝∈∉∀∃∞→←↔⇒⇔⊂⊆⊃⊇∪∩∧∨¬^_|{}[]/\\<>±∓∗∥⟨⟩⌊⌋⌈⌉²³′″"
    U"αβγδεζηθικλμνξπρστυφχψωΓΔΘΛΞΠΣΦΨΩ";

// Built from `mathSymbols` at compile time, so the two cannot drift apart. The bound on the index
// leaves out the symbols beyond ASCII.
constexpr auto isAsciiMathSymbol = [] {
  std::array<bool, 0x80> table{};
  for (const char32_t symbol : mathSymbols) {
    if (symbol < table.size()) table[symbol] = true;
  }
  return table;
}();

// An equation number reads "12", "3a", "2.14", "A.3" or "B12".
constinit const Pattern parenthesisedNumberPattern(R"(\(\s*(\d{1,3}[a-z]?|\d{1,2}\.\d{1,3}|[A-Z]\.?\d{1,3})\s*\))");
// Exactly one equals sign with something on both sides: "a=1" fits, "a==1" and "a=" do not.
constinit const Pattern labelTokenPattern(R"(^[^\s=]+=[^\s=]+$)");

constexpr size_t fewestTokensOfLabelRow = 3;

// Whether the parenthesis opens the argument of a function: "sin(2)", "g'(2)" or "f (2)", but not "and (2)".
bool isArgument(std::u16string_view units, size_t parenthesis) {
  constexpr std::u16string_view primesAndClosers = u"')]}’′″‴";
  const auto isLetterBefore = [&](size_t distance) {
    return distance <= parenthesis && unicode::isAlphabetic(units[parenthesis - distance]);
  };
  if (parenthesis == 0) return false;
  const char16_t before = units[parenthesis - 1];
  // After a space only a single letter counts as a function name. In "f (2)" nothing stands before
  // the "f"; in "and (2)" the "n" before the "d" shows a word.
  if (before == u' ') return isLetterBefore(2) && !isLetterBefore(3);
  return primesAndClosers.find(before) != primesAndClosers.npos || isLetterBefore(1);
}

// A parenthesised number that ends a text in which every other one is an argument.
struct ClosingNumber {
  // Runs to the end of the untrimmed text, so trailing white space belongs to the label.
  Utf16Range label;
  bool followsWhitespace = false;  // or opens the text
};

std::optional<ClosingNumber> closingNumber(TextView text) {
  const TextView trimmed = text::trimmedEnd(text);
  if (!trimmed.bytes().ends_with(')')) return std::nullopt;
  const std::u16string units = text::utf16(trimmed);
  std::vector<Match> numbers = parenthesisedNumberPattern.allMatches(units);
  // The last number must end the trimmed text. Only the end was trimmed, so offsets into `units`
  // hold for `text` too.
  if (numbers.empty() || numbers.back().range().end != units.size()) return std::nullopt;
  const size_t start = numbers.back().range().start;
  numbers.pop_back();
  // In "f(2) = 1 (3)" the "(2)" is an argument and "(3)" remains as the label. In "see (3) and
  // (4)" the "(3)" follows a word and a space, so there is no label.
  if (!std::ranges::all_of(numbers, [&](const Match& other) { return isArgument(units, other.range().start); })) {
    return std::nullopt;
  }
  return ClosingNumber{{start, text::utf16Count(text)}, start == 0 || unicode::isWhitespace(units[start - 1])};
}

bool standsOneEmApart(const Line& line, size_t position) {
  // Positions index `units` only when the line has a unit for each of them. The negated comparison
  // also turns away a font size that is not a number.
  if (!line.hasUnitForEveryPosition() || !(line.fontSize > 0) || !line.units[position].isKnown()) return false;
  for (size_t before = position; before-- > 0;) {
    // Measured from the nearest known glyph before the parenthesis. At font size 10, a glyph that
    // ends at 200 and a parenthesis that starts at 212 leave 12, which is enough.
    if (line.units[before].isKnown()) return line.units[position].x0 - line.units[before].x1 >= line.fontSize;
  }
  return false;
}

// Prose has its ASCII signs too: slashes, brackets, plus and equals.
bool holdsSignBeyondAscii(TextView text) {
  const auto isWitness = [](Grapheme character) { return character.byteCount() > 1 && isMathSign(character); };
  return !text::isAscii(text) && std::ranges::any_of(text::graphemes(text), isWitness);
}

bool hasTrueScript(const Line& line) {
  // One run that does not exceed script size suffices. An absent or empty list gives false.
  return line.scriptRuns && !std::ranges::all_of(*line.scriptRuns, &ScriptRun::exceedsScriptSize);
}

}  // namespace

bool isMathSymbol(Grapheme character) {
  // A character of one byte is ASCII, so its scalar is below 0x80 and within the table.
  return character.byteCount() == 1 ? isAsciiMathSymbol[character.firstScalar()] : character.isOneOf(mathSymbols);
}

bool isMathSign(Grapheme character) {
  return isMathSymbol(character) || std::ranges::any_of(text::scalars(character), isSuspectScalar);
}

bool hasMathWitness(const Line& line) {
  const auto isMath = [](const UnitGeometry& unit) { return unit.face == FaceClass::math; };
  return !line.droppedGlyphs.empty() || hasTrueScript(line) || std::ranges::any_of(line.units, isMath) ||
         holdsSignBeyondAscii(line.text);
}

double mathFaceRatio(const Line& line) {
  double known = 0;
  double mathematical = 0;
  for (const UnitGeometry& unit : line.units) {
    // Unknown units count on neither side of the ratio: two mathematical units, one other and one
    // unknown give 2/3.
    if (!unit.isKnown()) continue;
    ++known;
    if (isMathematicsFace(unit.face)) ++mathematical;
  }
  return known > 0 ? mathematical / known : 0;
}

// "where energy E = m" gives 2: the text is cut at the "=", and "E" is too short to count.
// Placeholders do not end the prefix, as they are math signs but not math symbols.
int64_t leadingProseWords(TextView text) { return proseWordCount(text::prefixWhile(text, std::not_fn(isMathSymbol))); }

bool isLabelRow(TextView text) {
  // Each accepted token holds exactly one "=", so counting the signs counts the tokens. This also
  // keeps an empty text from passing the test below.
  if (static_cast<size_t>(std::ranges::count(text.bytes(), '=')) < fewestTokensOfLabelRow) return false;
  return std::ranges::all_of(text::words(text), [](TextView token) { return labelTokenPattern.occursIn(token); });
}

std::optional<Utf16Range> equationLabel(TextView text) {
  const auto number = closingNumber(text);
  if (!number || !number->followsWhitespace) return std::nullopt;
  return number->label;
}

std::optional<Utf16Range> equationLabel(const Line& line) {
  const auto number = closingNumber(line.text);
  // The start of the label is a UTF-16 position and serves as the index of the parenthesis in
  // `units`.
  if (!number || !(number->followsWhitespace || standsOneEmApart(line, number->label.start))) return std::nullopt;
  return number->label;
}

}  // namespace quirela::DocumentStructureEstimator
