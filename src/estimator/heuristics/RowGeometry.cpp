/*
 * Decides from boxes, type sizes and glyph positions whether two lines share a row or a paragraph.
 * An inflated line is measured by its glyphs where they can be relied on, so that one tall sign
 * does not swallow the gap to its neighbour. rowGap rests on that measure, and canMerge holds the
 * gap against limits that grow with the larger type, once page, contents rows and unusable sizes
 * have been dealt with. Nothing is stored, so the calls may come in any order.
 */
#include "estimator/heuristics/RowGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "estimator/heuristics/RowLevel.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr double tallestPlainBoxEms = 2;

// In points.
constexpr double sizeTolerance = 0.5;
constexpr double levelTolerance = 3.0;

// In ascents of the larger type.
constexpr double largestGap = 2;
constexpr double largestGapAcrossSizes = 1.2;
constexpr double largestOverlap = 2.5;

// With fewer than half its characters measured, the glyphs do not speak for a line.
constexpr size_t mostCharactersPerKnownUnit = 2;
constexpr int fewestLeaderMarks = 4;

// Starts inside out, so that the first cover() sets both ends. Left uncovered, its height is minus
// infinity, which passes a test for too great a spread.
struct Extent {
  double bottom = std::numeric_limits<double>::infinity();
  double top = -std::numeric_limits<double>::infinity();

  void cover(double low, double high) {
    bottom = std::min(bottom, low);
    top = std::max(top, high);
  }
};

size_t visibleLength(TextView text) {
  size_t length = 0;
  for (const char32_t scalar : text::scalars(text)) {
    if (!unicode::isWhitespace(scalar)) length += unicode::utf16Length(scalar);
  }
  return length;
}

// The heights that the glyphs reach, when enough of them are known and they stand on one baseline.
std::optional<Extent> glyphRows(const Line& line) {
  Extent glyphs;
  Extent baselines;
  size_t known = 0;
  for (const UnitGeometry& unit : line.units) {
    if (!unit.isKnown()) continue;
    ++known;
    // A hanging unit reaches down from `y`, an upright one stands on it: at y = 700 and size 10
    // they cover 690 to 700 and 697 to 709. Hanging units have no say in the baseline test.
    if (unit.hangs) {
      glyphs.cover(unit.y - unit.size, unit.y);
    } else {
      glyphs.cover(unit.y - glyphDescentEms * unit.size, unit.y + glyphAscentEms * unit.size);
      baselines.cover(unit.y, unit.y);
    }
  }
  // Ten visible characters need five known units. The test for zero is needed as well, since a
  // blank line would pass the other one and return an infinite extent.
  if (known == 0 || visibleLength(line.text) > mostCharactersPerKnownUnit * known) return std::nullopt;
  if (baselines.top - baselines.bottom > line.fontSize) return std::nullopt;
  return glyphs;
}

// The row as a reader sees it.
Extent visibleExtent(const Line& line) {
  const Extent box{line.bottom(), line.top()};
  return isInflated(line) ? glyphRows(line).value_or(box) : box;
}

bool isPageDigit(char32_t c) { return ascii::isDigit(c) || (c >= U'０' && c <= U'９'); }

bool isLeaderMark(char32_t c) { return c == U'.' || c == U'．' || c == U'…' || c == U'・'; }

// Shortens the caller's view by one scalar at most; the text behind it stays as it is.
bool dropLastIf(TextView& text, text::ScalarPredicate isDropped) {
  if (text.empty()) return false;
  const auto [scalar, byteCount] = unicode::decodeLast(text.bytes());
  if (!isDropped(scalar)) return false;
  text = text.bytes().substr(0, text.byteCount() - byteCount);
  return true;
}

}  // namespace

bool isInflated(const Line& line) {
  return line.fontSize > 0 && line.top() - line.bottom() > tallestPlainBoxEms * line.fontSize;
}

double rowGap(const Line& previous, const Line& line) {
  return visibleExtent(previous).bottom - visibleExtent(line).top;
}

double horizontalOverlap(const Line& a, const Line& b) {
  return std::min(a.right(), b.right()) - std::max(a.left(), b.left());
}

bool standsLevel(const Line& line, const Line& text) {
  const bool isAlongside = std::abs(line.top() - text.top()) <= levelTolerance &&
                           std::abs(line.fontSize - text.fontSize) <= sizeTolerance &&
                           horizontalOverlap(line, text) <= 0;
  // Being level is not enough: the line must also start at its column's edge or follow the text
  // within one font size.
  const bool opensItsColumn = line.columnIndent < line.fontSize;
  const bool followsClosely = text.right() <= line.left() && line.left() - text.right() <= line.fontSize;
  return isAlongside && (opensItsColumn || followsClosely);
}

// Read from the end, since a search from the start would try again at every dot of a long leader.
bool isTOCLeaderRow(const Line& line) {
  const TextView entry = text::trimmedEnd(line.text);
  const TextView beforeNumber = text::trimmedEnd(entry, isPageDigit);
  if (beforeNumber.byteCount() == entry.byteCount()) return false;
  TextView leader = text::trimmedEnd(beforeNumber);
  // In "Intro . . . . 12" the number goes first, then four marks, each with at most one blank
  // before it. "3.14" fails at the second mark.
  for (int mark = 0; mark < fewestLeaderMarks; ++mark) {
    if (!dropLastIf(leader, isLeaderMark)) return false;
    dropLastIf(leader, unicode::isWhitespace);
  }
  return true;
}

bool canMerge(const Line& line, const Line* previous) {
  if (!previous || previous->pageIndex != line.pageIndex) return false;
  // Rows of a table of contents are joined by their `tocRow` alone, whatever the gap.
  if (line.tocRow || previous->tocRow) return line.tocRow == previous->tocRow;
  if (isTOCLeaderRow(line) || isTOCLeaderRow(*previous)) return false;
  if (std::isunordered(previous->fontSize, line.fontSize)) return false;

  const double gap = rowGap(*previous, line);
  // For two lines of size 10 the scale is 9: gaps up to 18 join, and overlaps beyond 22.5 part.
  // Sizes 10 and 12 give 10.8 and a limit of about 13.
  const double scale = glyphAscentEms * std::max(previous->fontSize, line.fontSize);
  // Must precede the overlap test, because a tail may lie at the height of its row and overlap it
  // by any amount.
  if (line.isInlineTail || previous->isInlineTail) return gap <= largestGap * scale;
  if (gap < -largestOverlap * scale) return false;
  if (std::abs(previous->fontSize - line.fontSize) < sizeTolerance) return gap <= largestGap * scale;
  const bool shareASize =
      previous->significantSizes.contains(line.fontSize) || line.significantSizes.contains(previous->fontSize);
  return shareASize && gap <= largestGapAcrossSizes * scale;
}

}  // namespace quirela::DocumentStructureEstimator
