/*
 * Reduces row text to a comparable signature and measures how far a line stands from the other
 * rows of its page. The PageRows constructor sorts the tops and gathers the lowest bottoms from
 * both ends. standingOf then finds the line's own row by binary search and reads the extremes of
 * what remains.
 */
#include "estimator/heuristics/RunningTitles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Sorting.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::DocumentStructureEstimator {

namespace {

constexpr size_t longestTitle = 160;
constexpr ptrdiff_t fewestTitleLetters = 3;
constexpr double clearanceEms = 0.5;

}  // namespace

// Half is rounded up: 7 pages need 4, while 4 pages need 3 because of the floor.
int64_t pagesNeeded(int64_t pageCount) { return std::max(fewestRepeats, pageCount - pageCount / 2); }

Text runningTitleSignature(TextView text) {
  const Text withoutDigits = text::filtered(text, [](char32_t c) { return !CharacterSets::decimalDigits(c); });
  return text::collapsingWhitespace(text::uppercased(withoutDigits));
}

bool isTitleSignature(TextView signature) {
  return std::ranges::count_if(text::scalars(signature), CharacterSets::letters) >= fewestTitleLetters;
}

bool isShortEnoughForTitle(TextView text) { return !text::hasAtLeastGraphemes(text, longestTitle + 1); }

PageRows::PageRows(std::vector<const Line*> lines, double rowTolerance) : rowTolerance_(rowTolerance) {
  // A NaN top would break the order that the binary searches in standingOf rely on.
  std::erase_if(lines, [](const Line* line) { return std::isnan(line->top()); });
  stableSortBy(lines, &Line::top);

  // NaN stands for no line at all, which std::fmin passes over.
  lowestBottomBefore_.assign(lines.size() + 1, std::numeric_limits<double>::quiet_NaN());
  lowestBottomFrom_ = lowestBottomBefore_;
  for (size_t index = 0; index < lines.size(); ++index) {
    tops_.push_back(lines[index]->top());
    lowestBottomBefore_[index + 1] = std::fmin(lowestBottomBefore_[index], lines[index]->bottom());
  }
  for (size_t index = lines.size(); index-- > 0;)
    lowestBottomFrom_[index] = std::fmin(lowestBottomFrom_[index + 1], lines[index]->bottom());
}

std::optional<PageRows::Standing> PageRows::standingOf(const Line& line) const {
  // Positions from rowStart up to rowEnd are the line's own row. A NaN top takes in the whole
  // page, so the result is absent.
  const auto rowStart =
      std::ranges::partition_point(tops_, [&](double top) { return line.top() - top > rowTolerance_; });
  const auto rowEnd =
      std::ranges::partition_point(tops_, [&](double top) { return !(top - line.top() > rowTolerance_); });
  if (rowStart == tops_.begin() && rowEnd == tops_.end()) return std::nullopt;

  // Without a higher row, the check above guarantees an entry before rowStart.
  const double highestTop = rowEnd != tops_.end() ? tops_.back() : *std::prev(rowStart);
  const double lowestBottom =
      std::fmin(lowestBottomBefore_[rowStart - tops_.begin()], lowestBottomFrom_[rowEnd - tops_.begin()]);
  const double clearance = clearanceEms * line.fontSize;
  // Heights grow upwards; at size 12 the gap must be at least 6.
  return Standing{line.bottom() - highestTop >= clearance, lowestBottom - line.top() >= clearance};
}

}  // namespace quirela::DocumentStructureEstimator
