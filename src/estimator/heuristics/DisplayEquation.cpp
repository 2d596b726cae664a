/*
 * Weighs labels, math signs, math faces and prose words against fixed thresholds to tell formulas
 * from text. A single line is first screened for what can never be a display, then takes a lenient
 * test if it ends in an equation number and a strict one if not. A group of fragments is judged on
 * its joined text together with the facts kept for each line, from the strongest evidence to the
 * weakest.
 */
#include "estimator/heuristics/DisplayEquation.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "estimator/scholarly_text/MathSigns.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// The two sets differ only in the left arrow, which counts as a relation in a cluster but not in a
// line judged by itself.
constexpr std::u32string_view lineRelations = U"=≤≥≠≈≡∝→⇒";
constexpr std::u32string_view clusterRelations = U"=≤≥≠≈≡∝→⇒←";

constexpr size_t mostDisplayCharacters = 240;

// An equation number is strong evidence, so the rest of a numbered line need show little.
constexpr double loneLabelIndent = 3.0;
constexpr int64_t mostNumberedLeadingWords = 2;
constexpr double numberedMathShare = 0.2;
constexpr double numberedSymbolDensity = 0.08;
constexpr int64_t mostNumberedWords = 1;
constexpr size_t mostNumberedTokens = 8;

// Without a number it takes mathematics fonts, or a relation among many signs.
constexpr double mathFontShare = 0.5;
constexpr int64_t mostMathFontWords = 2;
constexpr size_t fewestGlyphs = 6;
constexpr double lineSymbolDensity = 0.25;
constexpr double leastDisplayIndent = 12.0;
constexpr double clusterSymbolDensity = 0.12;
constexpr int64_t mostClusterWords = 1;

// The characters of a text that are not white space, and the math signs among them.
struct SignCount {
  size_t glyphs = 0;
  size_t symbols = 0;

  explicit SignCount(TextView formula) {
    for (const Grapheme character : text::graphemes(formula)) {
      if (character.isWhitespace()) continue;
      ++glyphs;
      if (isMathSign(character)) ++symbols;
    }
  }

  // Without glyphs this is 0/0, so callers must turn blank text away first. Two signs among eight
  // glyphs give 0.25.
  double density() const { return static_cast<double>(symbols) / static_cast<double>(glyphs); }
};

bool hasRelation(TextView formula, std::u32string_view relations) {
  return std::ranges::any_of(text::graphemes(formula),
                             [&](Grapheme character) { return character.isOneOf(relations); });
}

// The label must be as long as the whole text, so anything beside it makes this false.
bool isLabelAlone(TextView formula) {
  const auto label = equationLabel(formula);
  return label && label->length() == text::utf16Count(formula);
}

// A line that knows no column is given the benefit of the doubt.
bool labelReachesColumnMargin(const Line& line) {
  // The negated comparison also lets a NaN width through. In a column that starts at 72 and is 200
  // wide, the line must reach 248.
  return !(line.columnWidth > 0) || line.right() >= line.columnLeft() + shareBeforeLabelMargin * line.columnWidth;
}

// The line ends in an equation number, and what comes before it is no sentence that merely cites one.
bool isNumberedFormula(const Line& line, const SignCount& signs) {
  if (!equationLabel(line)) return false;
  const bool labelAlone = isLabelAlone(line.text);
  // A label that stops short of the margin still counts if it is the whole line and starts at most
  // 3 points in from the column's left edge.
  const bool hasNumber = labelReachesColumnMargin(line) || (labelAlone && line.columnIndent <= loneLabelIndent);
  return hasNumber && (signs.symbols > 0 || labelAlone || hasMathWitness(line)) &&
         leadingProseWords(line.text) <= mostNumberedLeadingWords;
}

// Any one of the three signs is enough. One math sign in 12 glyphs (0.083) passes the density
// test, one in 13 (0.077) does not.
bool isNumberedDisplay(const Line& line, const SignCount& signs) {
  return std::max(line.mathFontRatio, mathFaceRatio(line)) >= numberedMathShare ||
         signs.density() >= numberedSymbolDensity ||
         (proseWordCount(line) <= mostNumberedWords && text::words(line.text).size() <= mostNumberedTokens);
}

bool isUnnumberedDisplay(const Line& line, const SignCount& signs) {
  // Math fonts decide alone, without a look at indent or relation. Failing them, every condition
  // below must hold, and a single prose word is too many.
  if (line.mathFontRatio >= mathFontShare && proseWordCount(line) <= mostMathFontWords) return true;
  return line.columnIndent >= leastDisplayIndent && signs.glyphs >= fewestGlyphs &&
         signs.density() >= lineSymbolDensity && hasRelation(line.text, lineRelations) && hasMathWitness(line) &&
         proseWordCount(line) == 0;
}

// What the fragments of a cluster show, taken as a whole.
class ClusterEvidence {
 public:
  // Only a reference and a span are kept, so the facts and the index list must outlive this
  // object.
  ClusterEvidence(const LineFacts& facts, std::span<const size_t> indices) : facts_(facts), indices_(indices) {}

  // Joined in the order of the indices. The spaces keep neighbouring fragments apart and do not
  // weigh on the density, which skips white space.
  Text merged() const {
    std::vector<TextView> texts;
    for (const size_t index : indices_) texts.push_back(facts_.line(index).text);
    return text::joined(texts, " ");
  }

  bool hasWitness() const {
    return std::ranges::any_of(indices_, [&](size_t index) { return facts_.hasMathWitness(index); });
  }

  int64_t words() const {
    int64_t sum = 0;
    for (const size_t index : indices_) sum += facts_.words(index);
    return sum;
  }

  // Looks at each line separately: three fragments of one word each pass here, though `words()`
  // makes them 3.
  bool hasNoLineOfProse() const {
    return std::ranges::all_of(indices_, [&](size_t index) { return facts_.words(index) <= mostClusterWords; });
  }

  // Each line weighs the same, however short: ratios of 0.9 and 0.2 give 0.55. The list must not
  // be empty, or this divides by zero.
  double meanMathFontRatio() const {
    double sum = 0;
    for (const size_t index : indices_) sum += facts_.line(index).mathFontRatio;
    return sum / static_cast<double>(indices_.size());
  }

  // At least half the glyphs are in mathematics faces, and not all of those are the upright roman, which text uses too.
  bool isSetInMathFaces() const {
    size_t placed = 0;
    size_t inMathFaces = 0;
    bool hasItalicMath = false;
    for (const size_t index : indices_) {
      for (const UnitGeometry& unit : facts_.line(index).units) {
        // Units of unknown geometry count neither for nor against.
        if (!unit.isKnown()) continue;
        ++placed;
        if (isMathematicsFace(unit.face)) ++inMathFaces;
        if (unit.face == FaceClass::math) hasItalicMath = true;
      }
    }
    // Five of ten placed units are enough. With none placed, the first condition already makes
    // this false.
    return hasItalicMath && 2 * inMathFaces >= placed;
  }

 private:
  const LineFacts& facts_;
  std::span<const size_t> indices_;
};

}  // namespace

bool isDisplayEquation(const Line& line) {
  // Asking for one more than the limit lets a text of exactly 240 graphemes pass.
  if (line.isInlineTail || text::hasAtLeastGraphemes(line.text, mostDisplayCharacters + 1)) return false;
  const SignCount signs(line.text);
  if (signs.glyphs == 0 || isLabelRow(line.text)) return false;
  // The choice is final: a numbered line that fails its own test gets no second chance at the
  // other.
  return isNumberedFormula(line, signs) ? isNumberedDisplay(line, signs) : isUnnumberedDisplay(line, signs);
}

bool isNumberedAtMargin(const LineFacts& facts, size_t index, double columnRight, double columnWidth) {
  // With the right edge at 300 and a width of 200, the line must end at 276 or beyond.
  return facts.line(index).right() >= columnRight - labelMarginShare * columnWidth && facts.hasEquationLabel(index);
}

bool clusterQualifies(const LineFacts& facts, std::span<const size_t> fragments, double columnRight,
                      double columnWidth) {
  const ClusterEvidence whole(facts, fragments);
  const Text merged = whole.merged();
  if (isLabelRow(merged)) return false;

  const SignCount signs(merged);
  const auto isNumbered = [&](size_t index) { return isNumberedAtMargin(facts, index, columnRight, columnWidth); };
  // This comes before the glyph minimum, so that a short formula, or a label that is the only
  // fragment, can pass on its number. A label joined by other fragments needs a sign or a math
  // witness among them.
  if (std::ranges::any_of(fragments, isNumbered) &&
      (signs.symbols > 0 || whole.hasWitness() || (fragments.size() == 1 && isLabelAlone(merged)))) {
    return true;
  }

  // From here on there are enough glyphs for the density and at least one fragment for the mean.
  if (signs.glyphs < fewestGlyphs) return false;
  if (whole.meanMathFontRatio() >= mathFontShare) return true;
  if (!hasRelation(merged, clusterRelations)) return false;
  // The word limit here is for the whole cluster. The last test allows as many words in each line,
  // but asks for math faces in return.
  if (whole.words() <= mostClusterWords && signs.density() >= clusterSymbolDensity && whole.hasWitness()) return true;
  return whole.isSetInMathFaces() && whole.hasNoLineOfProse();
}

}  // namespace quirela::DocumentStructureEstimator
