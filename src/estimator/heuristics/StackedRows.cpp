// Each line without words looks for the nearest line with words, its anchor. From every anchor a row grows sideways
// over the lines on its baseline and the fragments anchored there, and is kept when its glyphs really form a stack.
#include "estimator/heuristics/StackedRows.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "estimator/heuristics/HeightIndex.hpp"
#include "estimator/heuristics/RowLevel.hpp"
#include "estimator/heuristics/StackedUnits.hpp"
#include "estimator/heuristics/Stretches.hpp"
#include "estimator/scholarly_text/TextPredicates.hpp"
#include "platform/Sorting.hpp"

namespace quirela::DocumentStructureEstimator {
namespace {

// A fragment's distance from its anchor's baseline, in sizes of the anchor.
constexpr double leastFragmentOffsetEms = 0.3;
// In sizes of the fragment: an anchor is less than twice as large, and less than its own size away.
constexpr double farthestAnchorEms = 2;

double baselineOf(const Line& line) { return *line.baseline; }

std::span<const size_t> band(const HeightIndex& lines, double baseline, double reach) {
  return lines.between(baseline - reach, baseline + reach);
}

bool isPlaced(const Line& line) { return RowLevel::of(line) && !line.units.empty() && !line.verbatimRun; }

bool isSizedFor(const Line& line, const RowLevel& row, double smallestRatio) {
  const double ratio = line.fontSize / row.size;
  return ratio >= smallestRatio && ratio <= RowLevel::largestSizeRatio;
}

bool onRow(const Line& line, const RowLevel& row) {
  return row.holdsBaselineOf(line) && isSizedFor(line, row, RowLevel::fullSizeRatio);
}

bool standsAsFragment(const Line& line, const RowLevel& row) {
  const double offset = row.distanceTo(*line.baseline) / row.size;
  return offset >= leastFragmentOffsetEms && offset < RowLevel::nextRowEms &&
         isSizedFor(line, row, RowLevel::smallestScriptRatio);
}

bool liesOverTheRowsText(const Line& fragment, const RowLevel& row, const Stretches& rowText) {
  return rowText.hasOne([&](double start) { return start < fragment.right() - row.tolerance(); },
                        [&](double end) { return end > fragment.left() + row.tolerance(); });
}

struct StackedRow {
  size_t head = 0;
  std::vector<size_t> tails;
};

// The placed lines of a page group: only they take part, so every line here has a baseline and a size.
class StackedRowPage {
 public:
  explicit StackedRowPage(std::span<Line> lines);

  // From the top of the page down, and from left to right.
  std::vector<size_t> anchorRows() const;
  std::optional<StackedRow> stackedRow(size_t anchor) const;
  void claim(const StackedRow& row, int64_t id);

 private:
  RowLevel levelOf(size_t index) const { return *RowLevel::of(lines_[index]); }

  std::optional<size_t> anchorOf(const Line& fragment, const HeightIndex& withWords, double largestSize) const;
  std::vector<size_t> candidatesAround(size_t anchor) const;
  Stretches textOnBaseline(const RowLevel& row, std::span<const size_t> rowLines) const;
  std::vector<size_t> grownStackedRow(size_t anchor) const;

  std::span<Line> lines_;
  HeightIndex placed_;
  std::vector<int64_t> words_;
  std::vector<std::optional<size_t>> rowOf_;  // the anchor of each fragment
  std::vector<bool> claimed_;
};

StackedRowPage::StackedRowPage(std::span<Line> lines)
    : lines_(lines), words_(lines.size()), rowOf_(lines.size()), claimed_(lines.size()) {
  std::vector<size_t> placed;
  double largestSize = 0;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (!isPlaced(lines[index])) continue;
    placed.push_back(index);
    words_[index] = proseWordCount(lines[index].text);
    largestSize = std::max(largestSize, lines[index].fontSize);
  }
  placed_ = HeightIndex(lines, placed, baselineOf);

  std::erase_if(placed, [&](size_t index) { return words_[index] == 0; });
  const HeightIndex withWords(lines, std::move(placed), baselineOf);
  for (const size_t index : placed_.all()) {
    if (words_[index] == 0) rowOf_[index] = anchorOf(lines[index], withWords, largestSize);
  }
}

std::optional<size_t> StackedRowPage::anchorOf(const Line& fragment, const HeightIndex& withWords,
                                               double largestSize) const {
  const double baseline = *fragment.baseline;
  const auto nearness = [&](size_t index) { return std::pair(levelOf(index).distanceTo(baseline), index); };
  std::optional<size_t> anchor;
  for (const size_t index : band(withWords, baseline, std::min(largestSize, farthestAnchorEms * fragment.fontSize))) {
    if (standsAsFragment(fragment, levelOf(index)) && (!anchor || nearness(index) < nearness(*anchor))) anchor = index;
  }
  return anchor;
}

std::vector<size_t> StackedRowPage::anchorRows() const {
  std::vector<size_t> anchors;
  for (const auto& anchor : rowOf_) {
    if (anchor) anchors.push_back(*anchor);
  }
  stableSortBy(anchors,
               [&](size_t index) { return std::tuple(-*lines_[index].baseline, lines_[index].left(), index); });
  anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
  return anchors;
}

// The glyphs on the row's baseline, each as far as the box of its line goes.
Stretches StackedRowPage::textOnBaseline(const RowLevel& row, std::span<const size_t> rowLines) const {
  std::vector<Stretches::Stretch> glyphs;
  for (const size_t index : rowLines) {
    const Line& line = lines_[index];
    if (std::isunordered(line.left(), line.right())) continue;
    for (const UnitGeometry& unit : line.units) {
      if (row.carries(unit)) glyphs.push_back({std::max(unit.x0, line.left()), std::min(unit.x1, line.right())});
    }
  }
  return Stretches(std::move(glyphs));
}

// The other lines that belong to the anchor's row if it grows as far as them.
std::vector<size_t> StackedRowPage::candidatesAround(size_t anchor) const {
  const RowLevel row = levelOf(anchor);
  std::vector<size_t> candidates;
  std::vector<size_t> fragments;
  for (const size_t index : band(placed_, row.baseline, row.size)) {
    if (claimed_[index]) continue;
    if (onRow(lines_[index], row)) {
      candidates.push_back(index);
    } else if (rowOf_[index] && row.holdsBaselineOf(lines_[*rowOf_[index]])) {
      fragments.push_back(index);
    }
  }
  const Stretches rowText = textOnBaseline(row, candidates);
  std::erase_if(fragments, [&](size_t index) { return liesOverTheRowsText(lines_[index], row, rowText); });
  std::erase(candidates, anchor);
  candidates.insert(candidates.end(), fragments.begin(), fragments.end());
  return candidates;
}

// A line joins when it comes within one size of the row so far. What joins on the right cannot move the row's left end,
// nor the other way round, so one sweep in each direction finds them all.
std::vector<size_t> StackedRowPage::grownStackedRow(size_t anchor) const {
  const double size = lines_[anchor].fontSize;
  double left = lines_[anchor].left();
  double right = lines_[anchor].right();
  std::vector<size_t> members{anchor};
  const auto sweep = [&](std::vector<size_t> candidates, auto order) {
    stableSortBy(candidates, order);
    std::vector<size_t> outOfReach;
    for (const size_t index : candidates) {
      const Line& line = lines_[index];
      if (line.left() <= right + size && line.right() >= left - size) {
        members.push_back(index);
        left = std::min(left, line.left());
        right = std::max(right, line.right());
      } else {
        outOfReach.push_back(index);
      }
    }
    return outOfReach;
  };
  const auto rightwards = [&](size_t index) { return lines_[index].left(); };
  const auto leftwards = [&](size_t index) { return -lines_[index].right(); };
  sweep(sweep(candidatesAround(anchor), rightwards), leftwards);
  return members;
}

std::optional<StackedRow> StackedRowPage::stackedRow(size_t anchor) const {
  if (claimed_[anchor]) return std::nullopt;
  std::vector<size_t> members = grownStackedRow(anchor);
  if (members.size() < 2) return std::nullopt;
  stableSortBy(members, [&](size_t index) { return std::pair(lines_[index].left(), index); });

  std::optional<size_t> head;
  int64_t wordsOnRow = 0;
  for (const size_t index : members) {
    if (!onRow(lines_[index], levelOf(anchor))) continue;
    if (!head) head = index;
    wordsOnRow += words_[index];
  }
  if (wordsOnRow < fewestProseWords) return std::nullopt;

  std::erase(members, *head);
  std::vector<const Line*> tails;
  for (const size_t index : members) tails.push_back(&lines_[index]);
  if (stackedUnits(lines_[*head], tails).count() == 0) return std::nullopt;
  return StackedRow{*head, std::move(members)};
}

void StackedRowPage::claim(const StackedRow& row, int64_t id) {
  const auto mark = [&](size_t index) {
    lines_[index].stackedRow = id;
    lines_[index].isInlineTail = index != row.head;
    claimed_[index] = true;
  };
  mark(row.head);
  std::ranges::for_each(row.tails, mark);
}

}  // namespace

void markStackedRows(std::span<Line> lines, int64_t& nextRowID) {
  StackedRowPage page(lines);
  for (const size_t anchor : page.anchorRows()) {
    if (const auto row = page.stackedRow(anchor)) page.claim(*row, ++nextRowID);
  }
}

}  // namespace quirela::DocumentStructureEstimator
