/*
 * Judges which lines of a column look like pieces of a displayed formula, by their shape, their
 * word counts, their labels and their neighbours. `isFragment` is the basic test.
 * `isInteriorFragment` adds lines that have one exact word count, and it relies on `isFragment` to
 * vouch for the lines above and below. `fragmentBottom` stands apart: it needs only the line
 * itself. Heights grow upward throughout, so a piece above has the larger `centerY`.
 */
#include "estimator/heuristics/Fragments.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "estimator/heuristics/DisplayEquation.hpp"
#include "estimator/heuristics/Paragraphs.hpp"
#include "estimator/heuristics/RowLevel.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

constexpr int64_t mostWordsBeforeNumberedFormula = 2;
constexpr int64_t interiorFragmentWords = 3;

// How far the ink of a hanging glyph is taken to reach at most.
constexpr double hangingDescentEms = 1.0;

// The label counts only if the line also reaches far enough right in its column; a label on a line
// that ends earlier is not even asked for.
bool endsInLabelMargin(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column) {
  return pass.lines[index].right() >= column.left + shareBeforeLabelMargin * column.width() &&
         pass.facts.hasEquationLabel(index);
}

bool isUnfinishedMathematics(const LineFacts& facts, size_t index) {
  const auto last = text::lastGrapheme(facts.line(index).text);
  return last && !isSentenceCloser(*last) && facts.hasMathWitness(index);
}

// The line, and then the lines to its right.
std::vector<const Line*> rowOpenedBy(const EquationClusterPass& pass, const Line& line,
                                     const EquationClusterColumn& column) {
  std::vector<const Line*> row{&line};
  // The index answers by height, so the stored order is restored: the caller looks at the first
  // and last token of the row. The strict comparison of left edges keeps `line` from being added
  // twice.
  for (const size_t index : inStoredOrder(column.byCenter.between(line.bottom(), line.top()))) {
    if (pass.lines[index].left() > line.left()) row.push_back(&pass.lines[index]);
  }
  return row;
}

bool opensSentence(TextView token) { return proseWordCount(token) > 0 && text::firstGrapheme(token)->isUppercase(); }

// A single letter is a variable.
bool isOrdinaryWord(TextView token) {
  // Letters are ASCII only: "where" is a word, but "x", "x2" and "is," are not.
  return token.byteCount() > 1 && std::ranges::all_of(token.bytes(), ascii::isLetter);
}

// Unlike a row of text, it stops short of `textRight`, and neither opens a sentence nor breaks off after a word.
bool readsAsConnectingPhrase(std::span<const Line* const> row, double textRight) {
  double right = row.front()->right();
  std::vector<TextView> tokens;
  for (const Line* line : row) {
    right = std::max(right, line->right());
    const auto words = text::words(line->text);
    tokens.insert(tokens.end(), words.begin(), words.end());
  }
  // "where x =" can pass, since "=" is no word, but "where x is" breaks off after one and fails.
  // The check for emptiness must precede `front` and `back`.
  return right < textRight && !tokens.empty() && !opensSentence(tokens.front()) && !isOrdinaryWord(tokens.back());
}

bool standsInsideNumberedDisplay(const EquationClusterPass& pass, const Line& line,
                                 const EquationClusterColumn& column) {
  const double pitch = fragmentPitchEms * pass.bodySize;
  const auto isPlainFragment = [&](size_t index) {
    // Stricter than `isFragment`, which also accepts some lines with as many as `fewestProseWords`
    // words.
    return !pass.lines[index].isInlineTail && pass.facts.words(index) < fewestProseWords &&
           isFragment(pass, index, column);
  };
  const auto isFragmentAbove = [&](size_t index) {
    const Line& piece = pass.lines[index];
    return piece.centerY() > line.centerY() && piece.bottom() - line.top() <= pitch && isPlainFragment(index);
  };
  // Only the piece below must carry the label. Gaps run between facing edges: at a body size of
  // 10, up to 22 units.
  const auto isLabelledFragmentBelow = [&](size_t index) {
    const Line& piece = pass.lines[index];
    return piece.centerY() < line.centerY() && line.bottom() - piece.top() <= pitch &&
           endsInLabelMargin(pass, index, column) && isPlainFragment(index);
  };
  return std::ranges::any_of(column.members, isFragmentAbove) &&
         std::ranges::any_of(column.members, isLabelledFragmentBelow);
}

// The extents are those of the whole font, so they are capped; a font that is mostly below its baseline hangs from it.
double lowerEdge(const DroppedGlyph& glyph) {
  const bool hangs = glyph.below > glyph.above;
  const double up = hangs ? 0 : std::min(glyphAscentEms, glyph.above);
  const double down = std::min(hangs ? hangingDescentEms : glyphDescentEms, glyph.below);
  return std::min(glyph.middle.y - down * glyph.size, glyph.middle.y + up * glyph.size);
}

}  // namespace

bool isFragment(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column) {
  if (!pass.fragmentShape(index, column)) return false;
  // A labelled line is judged by its leading words alone, whatever its total.
  if (endsInLabelMargin(pass, index, column)) return pass.facts.leadingWords(index) <= mostWordsBeforeNumberedFormula;
  const int64_t words = pass.facts.words(index);
  return words < fewestProseWords || (words == fewestProseWords && isUnfinishedMathematics(pass.facts, index));
}

bool isInteriorFragment(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column) {
  const Line& line = pass.lines[index];
  return pass.facts.words(index) == interiorFragmentWords && pass.fragmentShape(index, column) &&
         isUnfinishedMathematics(pass.facts, index) &&
         readsAsConnectingPhrase(rowOpenedBy(pass, line, column), column.right - pass.edgeTolerance()) &&
         standsInsideNumberedDisplay(pass, line, column);
}

double fragmentBottom(const Line& line) {
  double bottom = line.bottom();
  if (const auto level = RowLevel::of(line)) bottom = std::max(bottom, level->baseline - level->size);
  // Must follow the cut above, which can only raise the bottom. With a box bottom of 480, baseline
  // 500 and size 10 the cut gives 490; a dropped glyph reaching 485 then lowers it to 485.
  for (const DroppedGlyph& glyph : line.droppedGlyphs) bottom = std::min(bottom, lowerEdge(glyph));
  return bottom;
}

}  // namespace quirela::DocumentStructureEstimator
