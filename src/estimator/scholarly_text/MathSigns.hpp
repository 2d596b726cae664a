// The vocabulary of display equations: math signs, the evidence that a line holds mathematics, and equation numbers.
#pragma once

#include <cstdint>
#include <optional>

#include "estimator/Line.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Pattern.hpp"
#include "platform/text/Text.hpp"

namespace quirela::DocumentStructureEstimator {

// The placeholders by which glyphs without a Unicode mapping, mostly those of math fonts, reach a text.
constexpr bool isSuspectScalar(char32_t scalar) {
  return (scalar >= 0xE000 && scalar <= 0xF8FF) || scalar == 0xFFFC || scalar == 0xFFFD;
}

// One of `mathSymbols`: operators, relations, brackets other than parentheses, and Greek letters.
bool isMathSymbol(Grapheme character);
// A math symbol or a placeholder.
bool isMathSign(Grapheme character);

// Evidence of mathematics that prose would not give: a math face, a sign beyond ASCII, a script or a dropped glyph.
bool hasMathWitness(const Line& line);

// The share of the known units that are set in a mathematics face; 0 when none is known.
double mathFaceRatio(const Line& line);

// The prose words before the first math symbol.
int64_t leadingProseWords(TextView text);

// Three or more tokens, all of the form name=value, as in the legend of a plot.
bool isLabelRow(TextView text);

// The equation number that ends the text, after white space or alone, from its "(" to the end of the text. Absent also
// when the text holds another parenthesised number that is no function argument, as in "see (3) and (4)".
std::optional<Utf16Range> equationLabel(TextView text);
// The same, where a gap of one em between the glyphs may stand in for the white space.
std::optional<Utf16Range> equationLabel(const Line& line);

}  // namespace quirela::DocumentStructureEstimator
