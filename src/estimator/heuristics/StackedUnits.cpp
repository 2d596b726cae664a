// The units of all the lines are laid out as one sequence, and each is given its place against the row. A stack is a
// run of units off the row, with no unit on the row between them, in which an upper one stands over a lower one.
#include "estimator/heuristics/StackedUnits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "estimator/heuristics/RowLevel.hpp"
#include "estimator/heuristics/Stretches.hpp"
#include "estimator/scholarly_text/MathSigns.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// Distances, in sizes of the row.
constexpr double farthestTextTailEms = 1.2;
constexpr double extentOverhangEms = 1.5;
constexpr double widestOverlapGapEms = 0.2;
constexpr double leastRiseEms = 0.45;
constexpr double leastScriptRiseEms = 0.3;
constexpr double leastDropEms = 0.3;
constexpr double farthestPlaceholderEms = 6;

// The height of a unit's box, in its own size.
constexpr double boxHeightEms = 1.2;

// Signs that stand high by design, whatever surrounds them.
constexpr std::u32string_view raisedSymbols = U"′″‴∗*°◦†‡§¶•";

enum class StackedPlace : uint8_t {
  off,
  on,
  gap,  // neither adds to a run nor ends it
  scriptRaised,
  scriptLowered,
  piece,  // a placeholder well off the row, such as a part of a tall bracket
};

struct StackedUnit {
  StackedPlace place = StackedPlace::gap;
  Grapheme character{" "};
  UnitGeometry geometry;
};

using Sequence = std::vector<StackedUnit>;

// The row, and the stretch of the page within which a unit can belong to it.
struct StackedRow : RowLevel {
  double left = 0;
  double right = 0;
};

enum class Side : uint8_t { upper, lower };

bool standsOn(Side side, const StackedUnit& unit, const RowLevel& row) {
  const bool isUpper = side == Side::upper;
  if (unit.place == StackedPlace::off) return isUpper ? unit.geometry.y > row.baseline : unit.geometry.y < row.baseline;
  return unit.place == (isUpper ? StackedPlace::scriptRaised : StackedPlace::scriptLowered);
}

// What the units on one side of the baseline cover.
class Cover {
 public:
  Cover(Side side, std::span<const StackedUnit> units, const RowLevel& row)
      : widestGap_(widestOverlapGapEms * row.size), stretches_(stretchesOn(side, units, row)) {}

  bool overlaps(const UnitGeometry& unit) const {
    return reaches(unit.x1, unit.x0) && stretches_.hasOne([&](double start) { return reaches(unit.x1, start); },
                                                          [&](double end) { return reaches(end, unit.x0); });
  }

 private:
  bool reaches(double end, double start) const { return end - start > -widestGap_; }

  Stretches stretchesOn(Side side, std::span<const StackedUnit> units, const RowLevel& row) const {
    std::vector<Stretches::Stretch> stretches;
    for (const StackedUnit& unit : units) {
      const UnitGeometry& glyph = unit.geometry;
      if (standsOn(side, unit, row) && reaches(glyph.x1, glyph.x0)) stretches.push_back({glyph.x0, glyph.x1});
    }
    return Stretches(std::move(stretches));
  }

  double widestGap_;
  Stretches stretches_;
};

// Only placeholders may stand far from the row; anything readable there is another row's.
bool isTextOfAnotherRow(const Line& tail, const RowLevel& row) {
  const auto isReadable = [](char32_t scalar) { return !isSuspectScalar(scalar) && !unicode::isWhitespace(scalar); };
  return tail.baseline && row.distanceTo(*tail.baseline) > farthestTextTailEms * row.size &&
         std::ranges::any_of(text::scalars(tail.text), isReadable);
}

StackedRow stackedRowExtent(const Line& head, std::span<const Line* const> tails, const RowLevel& row) {
  double left = head.left();
  double right = head.right();
  for (const Line* tail : tails) {
    if (!row.holdsBaselineOf(*tail)) continue;
    left = std::min(left, tail->left());
    right = std::max(right, tail->right());
  }
  return {row, left - extentOverhangEms * row.size, right + extentOverhangEms * row.size};
}

StackedPlace placeOf(Grapheme character, const UnitGeometry& unit, const StackedRow& row) {
  if (!unit.isKnown()) return StackedPlace::gap;
  if (!(unit.x1 >= row.left && unit.x0 <= row.right)) return StackedPlace::on;

  const double rise = (unit.y - row.baseline) / row.size;
  const bool isLowered = rise <= -leastDropEms;
  if ((isLowered || rise >= leastRiseEms) && std::abs(rise) < farthestPlaceholderEms &&
      std::ranges::any_of(text::scalars(character), isSuspectScalar)) {
    return StackedPlace::piece;
  }

  const double sizeRatio = unit.size / row.size;
  if (!(sizeRatio >= RowLevel::smallestScriptRatio && sizeRatio <= RowLevel::largestSizeRatio &&
        std::abs(rise) < RowLevel::nextRowEms)) {
    return StackedPlace::on;
  }
  const bool isScript = sizeRatio < RowLevel::fullSizeRatio;
  const bool isRaised = rise >= (isScript ? leastScriptRiseEms : leastRiseEms) && !character.isOneOf(raisedSymbols);
  if (!(isRaised || isLowered) || character == "√") return StackedPlace::on;
  if (!isScript) return StackedPlace::off;
  return isRaised ? StackedPlace::scriptRaised : StackedPlace::scriptLowered;
}

CGRect boxOf(const StackedUnit& unit) {
  const UnitGeometry& glyph = unit.geometry;
  const double width = std::max(glyph.x1 - glyph.x0, 0.0);
  if (unit.place == StackedPlace::piece && glyph.hangs) return {glyph.x0, glyph.y - glyph.size, width, glyph.size};
  return {glyph.x0, glyph.y - glyphDescentEms * glyph.size, width, boxHeightEms * glyph.size};
}

void appendUnits(const Line& line, const StackedRow& row, Sequence& sequence) {
  if (!line.hasUnitForEveryPosition()) return;
  if (!sequence.empty()) sequence.emplace_back();  // a space between the lines
  auto unit = line.units.begin();
  for (const Grapheme character : text::graphemes(line.text)) {
    for (size_t left = text::utf16Count(character); left > 0; --left, ++unit) {
      sequence.push_back({placeOf(character, *unit, row), character, *unit});
    }
  }
}

Sequence stackedSequence(const Line& head, std::span<const Line* const> tails, const StackedRow& row) {
  Sequence sequence;
  appendUnits(head, row, sequence);
  for (const Line* tail : tails) appendUnits(*tail, row, sequence);
  return sequence;
}

// A script is off the row only together with a partner on the other side of the baseline.
Sequence resolvingScriptStacks(Sequence sequence, const StackedRow& row) {
  const Cover upper(Side::upper, sequence, row);
  const Cover lower(Side::lower, sequence, row);
  const auto resolved = [](bool hasPartner) { return hasPartner ? StackedPlace::off : StackedPlace::gap; };
  for (StackedUnit& unit : sequence) {
    if (unit.place == StackedPlace::scriptRaised) unit.place = resolved(lower.overlaps(unit.geometry));
    if (unit.place == StackedPlace::scriptLowered) unit.place = resolved(upper.overlaps(unit.geometry));
  }
  return sequence;
}

bool holdsProse(std::span<const StackedUnit> units) {
  Text outsideMathFaces;
  for (const StackedUnit& unit : units) {
    outsideMathFaces += isMathematicsFace(unit.geometry.face) ? TextView(" ") : TextView(unit.character);
  }
  return proseWordCount(outsideMathFaces) > 0;
}

bool formsStack(std::span<const StackedUnit> units, const RowLevel& row) {
  const Cover lower(Side::lower, units, row);
  return std::ranges::any_of(units, [&](const StackedUnit& unit) {
    return standsOn(Side::upper, unit, row) && lower.overlaps(unit.geometry);
  });
}

// `run` reaches from its first unit off the row to its last.
bool countsAsStacked(std::span<const StackedUnit> run, const StackedRow& row) {
  const auto hasMeaning = [](const StackedUnit& unit) {
    return unit.character.isLetter() || unit.character.isNumber() || isMathSymbol(unit.character);
  };
  return std::ranges::any_of(run, hasMeaning) && !holdsProse(run) && formsStack(run, row);
}

StackedUnits stackedRuns(std::span<const StackedUnit> sequence, const StackedRow& row) {
  StackedUnits stacked;
  std::span<const StackedUnit> run;
  const auto closeRun = [&] {
    if (countsAsStacked(run, row)) {
      for (const StackedUnit& unit : run) {
        if (unit.place == StackedPlace::off) stacked.boxes.push_back(boxOf(unit));
      }
    }
    run = {};
  };
  for (const StackedUnit& unit : sequence) {
    if (unit.place == StackedPlace::piece) stacked.boxes.push_back(boxOf(unit));
    if (unit.place == StackedPlace::off) run = {run.empty() ? &unit : run.data(), &unit + 1};
    if (unit.place == StackedPlace::on) closeRun();
  }
  closeRun();
  return stacked;
}

}  // namespace

StackedUnits stackedUnits(const Line& head, std::span<const Line* const> tails) {
  const auto level = RowLevel::of(head);
  if (!level || head.units.empty()) return {};
  if (std::ranges::any_of(tails, [&](const Line* tail) { return isTextOfAnotherRow(*tail, *level); })) return {};

  const StackedRow row = stackedRowExtent(head, tails, *level);
  return stackedRuns(resolvingScriptStacks(stackedSequence(head, tails, row), row), row);
}

}  // namespace quirela::DocumentStructureEstimator
