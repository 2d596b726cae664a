#include "estimator/heuristics/ProseRows.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "estimator/heuristics/HeightIndex.hpp"
#include "estimator/heuristics/Paragraphs.hpp"
#include "estimator/heuristics/RowLevel.hpp"
#include "estimator/heuristics/RowPieces.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// In sizes of the line that may continue a sentence.
constexpr double sameRowEms = 0.3;
constexpr double farthestRowAboveEms = 2.5;

constexpr double headingSizeRatio = 1.15;

double verticalKey(const Line& line) { return line.baseline.value_or(line.bottom()); }

bool leavesSentenceOpen(const Line& line) {
  return !std::ranges::all_of(text::graphemes(line.text), &Grapheme::isWhitespace) && !endsWithSentenceCloser(line);
}

// Follows the sentences of a column from row to row.
class Sentences {
 public:
  Sentences(const EquationClusterPass& pass, const EquationClusterColumn& column)
      : pass_(pass), column_(column), byKey_(pass.lines, column.members, verticalKey) {}

  // Whether a line continues a sentence depends only on the lines above it, so one walk down the column settles all.
  void addProseAndContinuations(ProseRows& rows) const {
    const auto bottomUp = byKey_.all();
    for (auto index = bottomUp.rbegin(); index != bottomUp.rend(); ++index) {
      if (pass_.facts.words(*index) >= fewestProseWords) {
        rows.owners.insert(*index);
      } else if (continuesSentence(*index, rows.owners)) {
        rows.continuing.insert(*index);
        if (!endsWithSentenceCloser(pass_.lines[*index])) rows.owners.insert(*index);
      }
    }
  }

 private:
  bool continuesSentence(size_t index, const std::set<size_t>& prose) const {
    const Line& line = pass_.lines[index];
    if (!(pass_.startsAtEdge(line, column_) && line.fontSize > 0)) return false;
    const auto above = lineAbove(line);
    if (!above || pass_.lines[*above].fontSize >= headingSizeRatio * pass_.bodySize) return false;
    return rowCarriesSentenceOn(*above, line, prose) && !pass_.facts.isCaptionOrHeading(*above);
  }

  // The line that opens the nearest row above.
  std::optional<size_t> lineAbove(const Line& line) const {
    const double key = verticalKey(line);
    for (const size_t index : byKey_.around(key, farthestRowAboveEms * line.fontSize)) {
      const Line& other = pass_.lines[index];
      if (verticalKey(other) - key > sameRowEms * line.fontSize && pass_.startsLikeText(other, column_)) return index;
    }
    return std::nullopt;
  }

  // The whole row that `above` opens is prose, and its last piece does not close the sentence.
  bool rowCarriesSentenceOn(size_t above, const Line& line, const std::set<size_t>& prose) const {
    const auto level = byKey_.around(verticalKey(pass_.lines[above]), sameRowEms * line.fontSize);
    int64_t words = 0;
    bool isProse = false;
    const Line* rightmost = &pass_.lines[above];
    for (const size_t index : inStoredOrder(level)) {
      const Line& piece = pass_.lines[index];
      if (!(piece.left() >= column_.left - columnEdgeSlack)) continue;
      words += pass_.facts.words(index);
      if (prose.contains(index)) isProse = true;
      if (piece.right() > rightmost->right()) rightmost = &piece;
    }
    return (words >= fewestProseWords || isProse) && leavesSentenceOpen(*rightmost);
  }

  const EquationClusterPass& pass_;
  const EquationClusterColumn& column_;
  HeightIndex byKey_;
};

// As in "where  x ≤ y  holds": one word at the edge, a formula, and a further word on the same baseline.
bool isRowHead(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column) {
  const auto level = RowLevel::of(pass.lines[index]);
  if (!level || pass.facts.words(index) != 1) return false;

  const std::vector<size_t> row = piecesOfRow(pass, index, column);
  const auto formula = std::ranges::find_if(row, [&](size_t piece) {
    return pass.facts.words(piece) == 0 && pass.facts.hasMathWitness(piece) && pass.fragmentShape(piece, column);
  });
  return std::any_of(formula, row.end(), [&](size_t piece) {
    return pass.facts.words(piece) > 0 && level->holdsBaselineOf(pass.lines[piece]);
  });
}

}  // namespace

ProseRows proseRows(const EquationClusterPass& pass, const EquationClusterColumn& column) {
  ProseRows rows;
  Sentences(pass, column).addProseAndContinuations(rows);
  for (const size_t index : column.members) {
    const Line& line = pass.lines[index];
    if (!pass.startsAtEdge(line, column) || line.stackedRow || rows.owners.contains(index)) continue;
    if (startsWithRunInHead(line, {})) {
      rows.owners.insert(index);
    } else if (isRowHead(pass, index, column)) {
      rows.owners.insert(index);
      rows.rowHeads.insert(index);
    }
  }
  return rows;
}

}  // namespace quirela::DocumentStructureEstimator
