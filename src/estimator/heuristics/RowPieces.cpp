/*
 * Sorts out which lines of a column are pieces of another line's row, and records it in the
 * `isInlineTail` flags and the `tailOwner` table of the shared pass. flagTailsOfBodyRows wipes the
 * flags of indented lines before it sets them, so marks that flagTailsOfRow is to leave must be
 * made after it. numberedRowStarts reads those flags to find the rest of a row, and clears them
 * where the row proves to be a numbered formula. Lines are named throughout by their index in
 * `pass.lines`.
 */
#include "estimator/heuristics/RowPieces.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "estimator/heuristics/DisplayEquation.hpp"
#include "estimator/heuristics/RowLevel.hpp"
#include "estimator/scholarly_text/MathSigns.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// In sizes of the row's own line.
constexpr double rowAscentEms = 1.5;
constexpr double rowDescentEms = 1.0;
constexpr double tallestRowEms = 2;
constexpr double tailReachFromTopEms = 1.3;
constexpr double tailReachFromBottomEms = 0.8;

// In sizes of the piece.
constexpr double widestPieceGapEms = 1.2;

// A line of body text fills at least this share of its column, and the start of a display less.
constexpr double bodyWidthShare = 0.5;

constexpr std::u32string_view clauseEnds = U",.:;";
constexpr std::ptrdiff_t symbolsToOutweighAWord = 3;

// A tall glyph may have inflated the owner's box, so its baseline bounds the row where there is one. Without one, a
// tall box with hardly a word in it is no row at all.
std::span<const size_t> linesLevelWith(const EquationClusterPass& pass, size_t owner,
                                       const EquationClusterColumn& column) {
  const Line& row = pass.lines[owner];
  if (row.baseline) {
    // With a baseline at 700 and size 10, centres from 690 to 715 count as level, cut to the box
    // where that is smaller.
    return column.byCenter.between(std::max(row.bottom(), *row.baseline - rowDescentEms * row.fontSize),
                                   std::min(row.top(), *row.baseline + rowAscentEms * row.fontSize));
  }
  if (pass.facts.words(owner) < fewestProseWords && row.top() - row.bottom() > tallestRowEms * row.fontSize) return {};
  return column.byCenter.between(row.bottom(), row.top());
}

bool isEdgeStart(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column) {
  const Line& line = pass.lines[index];
  const bool isShortAtEdge = pass.startsLikeText(line, column) && line.width() < bodyWidthShare * column.width();
  if (!isShortAtEdge || line.stackedRow) return false;

  const int64_t words = pass.facts.words(index);
  const auto symbols = std::ranges::count_if(text::graphemes(line.text), isMathSymbol);
  // Without words one math symbol is enough; a single word needs three beside it, and two words
  // rule the line out.
  const bool isFormula = words == 0 ? symbols > 0 : words == 1 && symbols >= symbolsToOutweighAWord;
  // `isFormula` has to be tested first: it implies at least one symbol, so there is a last
  // grapheme to look at.
  return isFormula && !text::lastGrapheme(line.text)->isOneOf(clauseEnds) && !pass.facts.isCaptionOrHeading(index);
}

// The inline tails to the right of a line, within its box. Every piece that the line has claimed stands within it.
std::vector<size_t> tailsBeside(const EquationClusterPass& pass, const Line& line,
                                const EquationClusterColumn& column) {
  std::vector<size_t> tails;
  for (const size_t index : column.byCenter.between(line.bottom(), line.top())) {
    const Line& tail = pass.lines[index];
    // The strict comparison of left edges also keeps the line itself out of its own tails.
    if (tail.isInlineTail && !tail.stackedRow && tail.left() > line.left()) tails.push_back(index);
  }
  return tails;
}

bool mayOpenNumberedRow(const EquationClusterPass& pass, size_t index, const EquationClusterColumn& column) {
  const Line& line = pass.lines[index];
  return !line.stackedRow && !line.isInlineTail && pass.startsLikeText(line, column) && pass.isClearOfMargins(line) &&
         pass.facts.words(index) < fewestProseWords;
}

bool isNumberedRow(const LineFacts& facts, size_t start, std::span<const size_t> tails,
                   const EquationClusterColumn& column) {
  // The limit holds for the row as a whole, so a start with few words still fails when its tails
  // bring too many.
  int64_t words = facts.words(start);
  for (const size_t tail : tails) words += facts.words(tail);
  const auto isNumber = [&](size_t tail) { return isNumberedAtMargin(facts, tail, column.right, column.width()); };
  const auto isWitness = [&](size_t index) { return facts.hasMathWitness(index); };
  // The number must be among the tails, while the math witness may be the start or any tail.
  return words < fewestProseWords && std::ranges::any_of(tails, isNumber) &&
         (isWitness(start) || std::ranges::any_of(tails, isWitness)) && !facts.isCaptionOrHeading(start) &&
         !isLabelRow(facts.line(start).text);
}

}  // namespace

std::vector<size_t> piecesOfRow(const EquationClusterPass& pass, size_t owner, const EquationClusterColumn& column) {
  const Line& row = pass.lines[owner];
  std::vector<size_t> pieces;
  for (const size_t index : linesLevelWith(pass, owner, column)) {
    if (index != owner && pass.lines[index].glyphStart() > row.left()) pieces.push_back(index);
  }
  // The index settles ties between pieces whose rounded starts are equal, which keeps the order
  // definite.
  stableSortBy(pieces, [&](size_t index) { return std::pair(roundedGlyphStart(pass.lines[index]), index); });

  double reach = row.right();
  auto next = pieces.begin();
  for (; next != pieces.end(); ++next) {
    const Line& piece = pass.lines[*next];
    // A row that ends at 100 takes a size 10 piece from 110 to 130, as the gap of 10 is within 12.
    // One at 145 is 15 away and ends the row, along with everything sorted after it.
    if (piece.glyphStart() - reach > widestPieceGapEms * piece.fontSize) break;
    // The maximum keeps a short piece that lies within a wider one from pulling the reach back.
    reach = std::max(reach, piece.right());
  }
  pieces.erase(next, pieces.end());
  return pieces;
}

void flagTailsOfBodyRows(EquationClusterPass& pass, const EquationClusterColumn& column) {
  const auto flag = [&](std::span<const size_t> indices, bool isTail) {
    for (const size_t index : indices) {
      Line& line = pass.lines[index];
      // Lines short of the display indent and lines of stacked rows keep their flag, both when
      // flags are cleared and when they are set.
      if (line.columnIndent >= pass.displayIndent() && !line.stackedRow) line.isInlineTail = isTail;
    }
  };
  // The whole column is cleared before any flag is set; clearing line by line would undo what a
  // neighbouring body row had just marked.
  flag(column.members, false);
  for (const size_t index : column.members) {
    const Line& body = pass.lines[index];
    if (!(pass.startsLikeText(body, column) && body.width() >= bodyWidthShare * column.width())) continue;
    // Two bands, measured from the top and from the bottom, instead of the whole box: for size 10
    // they are 13 and 8 high, so in a box 30 high the middle 9 are left out.
    flag(column.byCenter.between(body.top() - tailReachFromTopEms * body.fontSize, body.top()), true);
    flag(column.byCenter.between(body.bottom(), body.bottom() + tailReachFromBottomEms * body.fontSize), true);
  }
}

void flagTailsOfRow(EquationClusterPass& pass, size_t owner, const EquationClusterColumn& column, bool isHead) {
  for (const size_t index : piecesOfRow(pass, owner, column)) {
    Line& piece = pass.lines[index];
    // The indent is taken from the first glyph, not from the box. Written as a negation, the test
    // also skips a piece whose position is NaN.
    if (!(piece.glyphStart() - piece.columnLeft() >= pass.displayIndent()) || piece.stackedRow) continue;
    piece.isInlineTail = true;
    // A piece that an earlier row has claimed is still flagged as a tail, but keeps its owner.
    if (!pass.tailOwner[index]) pass.tailOwner[index] = owner;
    // Comparing with the stored owner lets a row name the pieces it claimed in an earlier call,
    // and never those of another row.
    if (isHead && pass.tailOwner[index] == owner) pass.nameOwner(index, owner);
  }
}

std::set<size_t> edgeStarts(const EquationClusterPass& pass, const EquationClusterColumn& column,
                            const std::set<size_t>& continuing, const std::set<size_t>& rowHeads) {
  std::set<size_t> starts;
  for (const size_t index : column.members) {
    // Lines in either set are passed over whatever their text looks like.
    if (continuing.contains(index) || rowHeads.contains(index)) continue;
    if (isEdgeStart(pass, index, column)) starts.insert(index);
  }
  return starts;
}

std::set<size_t> numberedRowStarts(EquationClusterPass& pass, const EquationClusterColumn& column) {
  std::set<size_t> starts;
  for (const size_t index : column.members) {
    if (!mayOpenNumberedRow(pass, index, column)) continue;
    const std::vector<size_t> tails = tailsBeside(pass, pass.lines[index], column);
    if (!isNumberedRow(pass.facts, index, tails, column)) continue;
    starts.insert(index);
    // The flags are cleared at once, and tailsBeside gathers flagged lines only, so a later member
    // of the column cannot count these tails for its own row.
    for (const size_t tail : tails) pass.lines[tail].isInlineTail = false;
  }
  return starts;
}

}  // namespace quirela::DocumentStructureEstimator
